#pragma once
// Texts from outside (a service's server names) shown inside a line of our
// own, such as a menu item that ends in a delay.
#include <cstddef>
#include <string>
#include <string_view>

namespace app::text {

// The text cut to at most max_code_points code points, the last of them "…"
// when anything was cut. A cut never splits a code point; an ill-formed
// sequence counts as one.
std::string elided(std::string_view text, std::size_t max_code_points);

// The text as a bidirectional isolate (FIRST STRONG ISOLATE ... POP DIRECTIONAL
// ISOLATE), so its direction and any override inside it stay inside it: a
// right-to-left override in a name cannot reverse what follows the name. The
// text's own isolates are balanced first: a pop without its opener is dropped
// and an opener without its pop is closed, so none ends ours early.
std::string isolated(std::string_view text);

}  // namespace app::text
