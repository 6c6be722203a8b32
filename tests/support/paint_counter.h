// Counts the paints of the Qt widgets it is installed on: each is one
// repaint the toolkit has delivered.
#pragma once

#include <QEvent>
#include <QObject>

namespace lettrimo::testing {

class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace lettrimo::testing
