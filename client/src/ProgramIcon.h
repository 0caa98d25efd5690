#pragma once
// The program's window icon: the product's camera lens, drawn in the product's green.
#include <QIcon>

QIcon ProgramIcon();
