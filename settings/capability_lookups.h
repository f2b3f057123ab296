// Lookups on a model's capabilities.
#pragma once

#include "platform/types.h"

// TRUE when the user's default locale is in a country that uses inch-sized
// papers (LOCALE_ICOUNTRY 1, 2, 51, 52, 54, 56, 57, 58, 501-507, 591, 593,
// 595 or 598).
BOOL IsInchCountry(void);
