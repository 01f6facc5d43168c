#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>

namespace kalvoro::toolkit {

// What a message box of the application shows; the presenter turns it into a window.
struct MessageBoxRequest {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Shows a message box and returns when the user has closed it.
using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;

// Shows a question box with the request's buttons, named "Ano", "Ano pro všechny", "Ne" and
// "Ne pro všechny"; returns the button the user chose.
using QuestionPresenter = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

// The application object of both programs: its title, its font and its default error box.
class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // The program file's name without its path, cut at its first ".", the first
  // character kept and the rest in lower case.
  static QString titleFromProgramPath(const QString& programPath);

  // The exception's message, with a full stop appended when its last character's code
  // lies above that of ".".
  static QString errorBoxText(const QString& message);

  static Application* instance();

  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }

  // Replaces the modal message box, so that tests can see what would be shown.
  void setMessageBoxPresenter(MessageBoxPresenter presenter);

  void showMessageBox(const MessageBoxRequest& request) const;

  // Replaces the modal question box, so that tests can answer it.
  void setQuestionPresenter(QuestionPresenter presenter);

  // Asks a question about one item of a batch under the application's title: Yes or No
  // ("Ano", "Ne") answers for the item, YesToAll or NoToAll ("Ano pro všechny",
  // "Ne pro všechny") for the rest of the batch too.
  QMessageBox::StandardButton ask(const QString& question) const;

  // The default error box for an exception that escaped an event handler.
  void showException(const std::exception& exception) const;

  // Runs an event handler; an exception that leaves it is shown in the default error
  // box and the program goes back to waiting for input.
  static void runEventHandler(const std::function<void()>& handler);

 private:
  QString title_;
  MessageBoxPresenter presenter_;
  QuestionPresenter questionPresenter_;
};

}  // namespace kalvoro::toolkit
