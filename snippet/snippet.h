// Text builders for the two derived texts of the window: the Pawn snippet
// and the counter caption. Pure functions, no platform code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lettrimo {

// The boxes hold UTF-16; every code unit of the inputs is copied unchanged.
using Text = std::u16string;
using TextView = std::u16string_view;

// "new NAME[COUNT];" CR LF "format(NAME, sizeof(NAME), \"MESSAGE\");"
Text BuildSnippet(TextView name, std::int32_t count, TextView message);

// "Characters: " followed by COUNT.
Text CounterCaption(std::int32_t count);

// Length of the count as BuildSnippet and CounterCaption write it.
std::size_t CountTextLength(std::int32_t count) noexcept;

}  // namespace lettrimo
