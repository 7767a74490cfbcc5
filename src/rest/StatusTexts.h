#pragma once

#include "browser/TStatusType.h"

#include <string>

// The Portuguese name of each engine state, used in the REST replies and the pages.
std::string TextoStatusWhatsapp(TStatusType status);
