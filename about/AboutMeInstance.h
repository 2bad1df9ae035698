#pragma once
// The process-wide About box, made by the first About call and released only when the module unloads.
#include "AboutMe.h"

namespace about {

extern AboutMeRef AboutMeInstance;

}  // namespace about
