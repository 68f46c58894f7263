// The About box: the program icon, its name and version, and OK.
#pragma once

#include "window/dialog.h"

class CAboutDlg : public Dialog {
public:
    CAboutDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent = nullptr);

protected:
    void DoDataExchange(DataExchange& dx) override; // nothing to exchange
};

// The help window (F1): the keys, the window menu and how storing works.
class CHelpDlg : public Dialog {
public:
    CHelpDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent = nullptr);
};
