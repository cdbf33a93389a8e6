// Marks the classes that libCldVoltra.so exports; everything else in the
// library is hidden.
#pragma once

#define CLDVOLTRA_API __attribute__((visibility("default")))
