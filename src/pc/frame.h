// Placeholder until the adapter's frame values have a header of their own.
#pragma once
#include "pc/vga/vga.h"
namespace pc { enum class Beam { Accelerated, Reference }; }
