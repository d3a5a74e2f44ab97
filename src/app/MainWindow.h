#pragma once

#include <QMainWindow>

namespace kinora::app {

// The document window of one open project.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace kinora::app
