/*
 * Sets up the application object and routes its message boxes, yes/no questions and errors through
 * two replaceable presenter functions. Each request is filled with the current title and handed to
 * a presenter, which by default opens a modal QMessageBox. An exception caught around an event
 * handler takes the same path, so a test's presenter sees it too.
 */
#include "kalvoro/toolkit/application.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFont>

#include <utility>

namespace kalvoro::toolkit {
namespace {

constexpr QChar kFullStop = u'.';

void execMessageBox(const MessageBoxRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, request.buttons);
  box.exec();
}

QMessageBox::StandardButton execQuestionBox(const MessageBoxRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, request.buttons);
  const std::pair<QMessageBox::StandardButton, QString> czechNames[] = {
      {QMessageBox::Yes, QStringLiteral("Ano")},
      {QMessageBox::YesToAll, QStringLiteral("Ano pro všechny")},
      {QMessageBox::No, QStringLiteral("Ne")},
      {QMessageBox::NoToAll, QStringLiteral("Ne pro všechny")},
  };
  for (const auto& [button, name] : czechNames) {
    // button() returns null for a button the request did not include, so that name is skipped.
    if (QAbstractButton* shown = box.button(button)) shown->setText(name);
  }
  // Closing the box answers for this item only, as the careful answer.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The classic 8-point dialog font; machines without it get a metric-compatible sans.
QFont dialogFont() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                              QStringLiteral("DejaVu Sans")});
  QFont font(QStringLiteral("MS Sans Serif"));
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels; a pixel size does
  // not vary with the screen's resolution setting.
  font.setPixelSize(11);
  return font;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(titleFromProgramPath(applicationFilePath())),
      presenter_(execMessageBox),
      questionPresenter_(execQuestionBox) {
  setFont(dialogFont());
}

QString Application::titleFromProgramPath(const QString& programPath) {
  const QString fileName = QFileInfo(programPath).fileName();
  // Without a "." indexOf gives -1, and left(-1) keeps the whole name. "SETUP.EXE" is cut to
  // "SETUP" and then becomes "Setup".
  const QString name = fileName.left(fileName.indexOf(kFullStop));
  return name.left(1) + name.mid(1).toLower();
}

QString Application::errorBoxText(const QString& message) {
  // Letters and digits have codes above "." and get a full stop; a message ending in ".", "!" or
  // ")" stays as it is, and so does an empty one.
  if (!message.isEmpty() && message.back().unicode() > kFullStop.unicode()) {
    return message + kFullStop;
  }
  return message;
}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::setMessageBoxPresenter(MessageBoxPresenter presenter) {
  presenter_ = std::move(presenter);
}

void Application::showMessageBox(const MessageBoxRequest& request) const { presenter_(request); }

void Application::setQuestionPresenter(QuestionPresenter presenter) {
  questionPresenter_ = std::move(presenter);
}

QMessageBox::StandardButton Application::ask(const QString& question) const {
  return questionPresenter_({title_, question, QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll});
}

void Application::showException(const std::exception& exception) const {
  showMessageBox({title_, errorBoxText(QString::fromUtf8(exception.what())), QMessageBox::Critical,
                  QMessageBox::Ok});
}

// Needs a living Application, since instance() is dereferenced to show the error. Exceptions not
// derived from std::exception pass through to the caller.
void Application::runEventHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& exception) {
    instance()->showException(exception);
  }
}

}  // namespace kalvoro::toolkit
