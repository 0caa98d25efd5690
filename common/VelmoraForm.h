#pragma once
// Saving and restoring a form's position and size in an INI file, in a section named
// after the form's objectName (keys Height, Left, Top, Width, Maximized).
#include <QString>

class QWidget;

void RestoreFormPosition(QWidget* form, const QString& iniFileName);
void SaveFormPosition(QWidget* form, const QString& iniFileName);
