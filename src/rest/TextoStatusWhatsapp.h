#pragma once

#include "browser/TStatusType.h"

#include <QString>

// The Portuguese text of an engine state, as the REST replies and the pages show it.
QString TextoStatusWhatsapp(TStatusType status);
