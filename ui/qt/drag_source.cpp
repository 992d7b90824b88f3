// A test helper that plays the file manager: a small window at the place given that starts a
// drag of the files named on its command line as soon as a mouse button goes down on it.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace kalvora {
namespace {

class DragSource : public QLabel {
 public:
  explicit DragSource(QList<QUrl> urls) : QLabel(QStringLiteral("Ziehen")), urls_(std::move(urls)) {
    setAlignment(Qt::AlignCenter);
    // The test finds this very helper by its process number.
    setWindowTitle(
        QStringLiteral("kalvora-drag-source %1").arg(QCoreApplication::applicationPid()));
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    // The caller learns whether the drop was taken.
    std::printf("%s\n", action == Qt::IgnoreAction ? "ignored" : "dropped");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace
}  // namespace kalvora

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: kalvora-drag-source X Y FILE...\n");
    return 2;
  }
  QList<QUrl> urls;
  for (qsizetype i = 3; i < arguments.size(); ++i) urls << QUrl::fromLocalFile(arguments[i]);
  kalvora::DragSource source(urls);
  source.move(arguments[1].toInt(), arguments[2].toInt());
  source.resize(160, 80);
  source.show();
  return app.exec();
}
