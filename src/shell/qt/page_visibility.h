#pragma once
// Whether the page counts as visible (the page visibility of the web platform): only while its
// window is on screen, so that the page's timers and animations stop, and the engine draws no
// frames, while the window is hidden to the tray, minimised or covered by other windows.
#include <cstdint>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWebEnginePage;
class QWidget;

namespace app::shell {

class PageVisibility : public QObject, public QAbstractNativeEventFilter {
 public:
  // window: the page's top-level window; both outlive this object.
  PageVisibility(QWidget* window, QWebEnginePage* page);
  ~PageVisibility() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void on_shown();
  void follow_soon();
  void follow();

  QWidget* window_;
  QPointer<QWebEnginePage> page_;
  // Unmapped by the window manager, or fully covered (X11 tells this only without a compositor).
  bool unexposed_ = false;
  bool covered_ = false;
  std::optional<std::uint32_t> x11_window_;
};

}  // namespace app::shell
