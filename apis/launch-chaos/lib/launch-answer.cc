// Reading the launch answer: a run was started only when the answer names its notify id.
#include <nlohmann/json.hpp>

#include "apis/launch-chaos/lib/launch-chaos.h"

namespace qel::launch {
namespace {

// `text` on one line: control characters become blanks, and it is cut at 200 bytes.
std::string OneLine(std::string text) {
  if (text.size() > 200) text = text.substr(0, 200) + "...";
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

}  // namespace

Error CheckLaunchAnswer(std::string_view answer) {
  using nlohmann::json;
  json doc = json::parse(answer, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    const json* id = nullptr;
    if (auto data = doc.find("data"); data != doc.end() && data->is_object()) {
      if (auto run = data->find("runChaosExperiment"); run != data->end() && run->is_object()) {
        if (auto n = run->find("notifyID"); n != run->end()) id = &*n;
      }
    }
    if (id && id->is_string() && !id->get_ref<const std::string&>().empty()) return Error();
    if (auto errors = doc.find("errors"); errors != doc.end() && errors->is_array() &&
                                          !errors->empty() && (*errors)[0].is_object()) {
      auto message = (*errors)[0].find("message");
      if (message != (*errors)[0].end() && message->is_string()) {
        return Error("the service started no run: " + OneLine(message->get<std::string>()));
      }
    }
    if (auto message = doc.find("message"); message != doc.end() && message->is_string()) {
      return Error("the service started no run: " + OneLine(message->get<std::string>()));
    }
  }
  return Error("the service's answer carries no notify id");
}

}  // namespace qel::launch
