// Every command class of the engine, for the tag table that names them.
#pragma once

#include "Command/Command.h"
#include "Command/Conditionals.h"
#include "Command/CreateFeatureArray.h"
#include "Command/DestroyCommands.h"
#include "Command/ImageCreators.h"
#include "Command/SavingCommands.h"
#include "Command/ScriptCommands.h"
#include "Command/SetFacialFeaturePoints.h"
#include "Command/SetRoi.h"
#include "Command/SmallCreators.h"
#include "Command/TimingCommands.h"
