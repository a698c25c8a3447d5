#pragma once
// The YAML oracle: reads YAML texts with an independent YAML 1.1 reader (python3-yaml) and
// returns what an expression over each loaded document gives, as JSON values.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/json.h"
#include "support/command_output.h"

namespace app::support {

// `expression` is Python over the loaded document `doc`, for example doc["text"].
inline std::vector<records::JsonValue> read_by_python(const std::vector<std::string>& yaml_texts,
                                             const std::string& expression) {
  const auto dir = std::filesystem::temp_directory_path() / ("records-yaml-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < yaml_texts.size(); ++i) {
    std::ofstream(dir / (std::to_string(i) + ".yaml"), std::ios::binary) << yaml_texts[i];
  }
  std::ofstream(dir / "expression.txt") << expression;
  const std::string command =
      "python3 -c 'import json, sys, yaml\n"
      "expression = open(sys.argv[1] + \"/expression.txt\").read()\n"
      "out = []\n"
      "for i in range(int(sys.argv[2])):\n"
      "    with open(f\"{sys.argv[1]}/{i}.yaml\", \"rb\") as f:\n"
      "        doc = yaml.safe_load(f)\n"
      "    out.append(eval(expression))\n"
      "print(json.dumps(out, default=str))' " +
      dir.string() + " " + std::to_string(yaml_texts.size());
  const std::string output = command_output(command);
  std::filesystem::remove_all(dir);
  auto values = records::from_json<std::vector<records::JsonValue>>(output);
  return values ? *values : std::vector<records::JsonValue>{};
}

}  // namespace app::support
