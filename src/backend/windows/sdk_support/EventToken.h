#pragma once
// The runtime's header names this file in mixed case; the toolchain ships it in lower case.
#include <eventtoken.h>
