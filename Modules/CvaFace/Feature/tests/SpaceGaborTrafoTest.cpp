#include "Feature/SpaceGaborTrafo.h"
