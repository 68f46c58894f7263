/*
 * Ties the About box and the help window to their resource ids; the Dialog base class does the
 * rest, data exchange included.
 */
#include "editor/about_dlg.h"

#include "editor/resources.h"

CAboutDlg::CAboutDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent)
    : Dialog(kIddAboutBox, resources, messages, parent) {}

void CAboutDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
}

CHelpDlg::CHelpDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent)
    : Dialog(kIddHelpBox, resources, messages, parent) {}
