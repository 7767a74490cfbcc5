#pragma once

#include "browser/console/TStatusType.h"

#include <string>

// The Portuguese name of each engine state, used in the REST replies and the pages.
std::string TextoStatusWhatsapp(TStatusType status);
