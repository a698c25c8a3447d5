#pragma once
// Values fixed for one load of the page, served inside its index.html as a
// JSON data block, so that the page's start reads them at once where it would
// otherwise ask for each in a round trip (the program's and the machine's
// facts, the application folders, the installation files the start reads).
// Each part is computed when the document is served, so a part that can change
// between loads (state of the native side, read again by a page reloaded after
// its renderer died) is as fresh as the load. A part without a value is left
// out; the page then asks for it as before.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/json/value.h"

namespace app::shell {

// The id of the data block; the page looks it up by this id.
inline constexpr std::string_view start_values_element = "morvane-start-values";

class StartValues {
 public:
  using Part = std::function<std::optional<records::JsonValue>()>;

  // A key of the values' object and how its value is found at each load.
  void add(std::string key, Part part);

  // The values of this load as one compact JSON object that cannot end the
  // script element it is placed in.
  std::string json() const;

 private:
  std::vector<std::pair<std::string, Part>> parts_;
};

// The page with a data block holding json at the end of its head (at its end
// when it has no head).
std::string with_start_values(std::string_view html, std::string_view json);

}  // namespace app::shell
