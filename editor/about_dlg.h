// The About box: the program icon, its name and version, and OK; it has no
// data to exchange.
#pragma once

#include "dialog.h"

class CAboutDlg : public Dialog {
public:
    CAboutDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent = nullptr);
};
