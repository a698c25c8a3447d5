#pragma once
// The window "main": a fixed-size frame around the page's web view.
#include <QWidget>


namespace app::shell {

inline constexpr int main_window_width = 375;
inline constexpr int main_window_height = 778;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // view: the page, filling the whole window.
  explicit MainWindow(QWidget* view);

 Q_SIGNALS:
  // A close of the window was refused; the shell hides it instead.
  void close_requested();
  // Ctrl+Q while the window has the focus.
  void quit_requested();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace app::shell
