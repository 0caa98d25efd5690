#include "TForm1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KestrovaHub"));
    TForm1 form;
    Form1 = &form;
    form.showMinimized();
    const int rc = app.exec();
    Form1 = nullptr;
    return rc;
}
