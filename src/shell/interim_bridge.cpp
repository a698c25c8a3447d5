/*
 * Checks the page's call and callback wrappers and answers each valid call with an error event
 * bearing the same callbackId. A wrapper that does not parse is reported to the caller and emits
 * nothing.
 */
#include "shell/interim_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "utils/logging.h"

namespace app::shell {
namespace {

std::expected<std::uint64_t, std::string> callback_id_of(std::string_view wrapper, bool needs_name) {
  QJsonParseError error{};
  const auto document =
      QJsonDocument::fromJson(QByteArray(wrapper.data(), static_cast<qsizetype>(wrapper.size())), &error);
  if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString().toStdString());
  if (!document.isObject()) return std::unexpected(std::string("expected an object"));
  const auto object = document.object();
  const auto id = object.value(QStringLiteral("callbackId"));
  // Rejects negative and fractional ids, so the cast to unsigned keeps the value: for 1.5
  // toInteger falls back to 0, which differs from 1.5.
  if (!id.isDouble() || id.toDouble() < 0 || id.toDouble() != static_cast<double>(id.toInteger()))
    return std::unexpected(std::string("missing field `callbackId`"));
  if (needs_name && !object.value(QStringLiteral("name")).isString())
    return std::unexpected(std::string("missing field `name`"));
  return static_cast<std::uint64_t>(id.toInteger());
}

}  // namespace

std::expected<void, std::string> InterimBridge::on_j2n(std::string_view wrapper) {
  auto id = callback_id_of(wrapper, true);
  if (!id) return std::unexpected(id.error());
  utils::logging::logger("app::core::hybrid")->info("on_j2n wrapper: {}", *id);
  // The id is a plain number, so the payload can be joined by hand without JSON escaping.
  return emit_("js_callback", "{\"callbackId\":" + std::to_string(*id) + ",\"error\":\"Method not found\"}");
}

std::expected<void, std::string> InterimBridge::on_n2j_callback(std::string_view wrapper) {
  // A callback needs no name, and a valid one has no further effect.
  auto id = callback_id_of(wrapper, false);
  if (!id) return std::unexpected(id.error());
  return {};
}

}  // namespace app::shell
