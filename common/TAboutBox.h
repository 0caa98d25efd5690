#pragma once
// TAboutBox: the about box of both programs: the product picture, the maker's name, the
// product's name in large letters, the version and build, and a link to the maker's home
// page. Created by the help menu's command, shown modally and released after it closes.
// The server's box shows the product's name in larger letters than the client's, whose
// lines below it sit higher accordingly.
#include "Program.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
public:
    // FormCreate runs here; program picks the size of the product's name.
    explicit TAboutBox(Program program, QWidget* parent = nullptr);

    // Each time the box becomes the active window: the version and build lines.
    void FormActivate();
    // Opens the maker's home page, without asking first.
    void Label1Click();

    // The maker's home page and the query the link adds to it.
    static const QString HomePage;
    static const QString HomePageQuery;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    // Widgets; each has its name as objectName.
    QLabel* ProgramIcon;
    QLabel* Label2;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* lblBuild;
    QLabel* Label1;
    QFrame* Bevel1;
    QPushButton* OKButton;
};
