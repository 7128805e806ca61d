// The yardstick for start-up: a bare Qt Widgets window of the game's size that quits after its
// first paint. bench_startup times whole runs of it against the game.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {
class bare : public QWidget {
  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Qt::black);
        if (!painted_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        painted_ = true;
    }

  private:
    bool painted_ = false;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    bare window;
    window.resize(1600, 900);
    window.show();
    return app.exec();
}
