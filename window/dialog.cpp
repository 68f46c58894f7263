/*
 * Builds a window from a template and turns Qt's events into messages that travel by one route.
 * Clicks, key presses, menu choices, painting and close requests end in SendMessage, which walks
 * the message maps from the class's own table to the base table and falls back to
 * DefaultProcessing. The constructor creates controls and key bindings; the first DoModal or Open
 * then calls OnInitDialog, whose base version loads the data through UpdateData and DataExchange.
 * By default OnOK and OnCancel finish through EndDialog. The steps share a stack of messages being
 * handled, the current paint event and the initialised and ending flags.
 */
#include "window/dialog.h"

#include "window/cp437.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <variant>

namespace {

// Merges several lambdas into one callable for std::visit: the using declaration puts their call
// operators into one overload set, so the type held by the variant picks the lambda.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Each byte becomes the character with the same code. The length is passed along, so the view
// needs no terminating zero.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const UnitRect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

// Runs in the constructor's initialiser list, where template_ is a reference and must be bound to
// something; without a template there is no dialog to go on with.
const DialogTemplate& RequireTemplate(const Resources& resources, int id) {
    const DialogTemplate* found = resources.FindDialogTemplate(id);
    if (found == nullptr) {
        // A missing template is a fault of the program itself, not of its input.
        std::fprintf(stderr, "Orlano: no dialog template %d\n", id);
        std::abort();
    }
    return *found;
}

// The letters are measured as one string, which gives the total width that BaseUnitsFromAlphabet
// expects.
BaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    return BaseUnitsFromAlphabet(metrics.horizontalAdvance(QStringLiteral(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                                 metrics.height());
}

// For kinds other than kCommand the kind alone decides; the id and notification are compared for
// commands only, so a click and a selection change of one control can have separate handlers.
bool Matches(const MessageMapEntry& entry, const Message& message) {
    if (entry.kind != message.kind) {
        return false;
    }
    if (message.kind != MessageKind::kCommand) {
        return true;
    }
    return entry.notification == message.notification && entry.controlId == message.controlId;
}

Message Command(int id, Notification notification = Notification::kClicked) {
    return {MessageKind::kCommand, notification, id, 0, 0};
}

} // namespace

// ---------------------------------------------------------------- DataExchange

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate)
    : dialog_(dialog), save_(saveAndValidate) {}

void DataExchange::Text(int controlId, std::string& value) {
    if (failed_) {
        return;
    }
    // Remembered for the MaxChars call that follows, which has no id parameter of its own.
    lastControlId_ = controlId;
    auto* box = dialog_.Control<LineEditBox>(controlId);
    // A missing id, or a control that is no LineEditBox, leaves value untouched and does not fail
    // the pass.
    if (box == nullptr) {
        return;
    }
    if (save_) {
        value = box->Bytes();
    } else {
        box->SetBytes(value);
    }
}

// Must come right after the Text call for the same value, since it works on lastControlId_. The
// limit is inclusive and counts bytes: with maxChars 8, a value of 8 bytes passes and one of 9
// fails.
void DataExchange::MaxChars(const std::string& value, int maxChars) {
    if (failed_) {
        return;
    }
    auto* box = dialog_.Control<LineEditBox>(lastControlId_);
    if (!save_) {
        if (box != nullptr) {
            box->SetTypingLimit(maxChars);
        }
        return;
    }
    if (static_cast<int>(value.size()) <= maxChars) {
        return;
    }
    dialog_.MessageBox(QStringLiteral("Please enter no more than %1 characters.").arg(maxChars), {},
                       MessageBoxes::Kind::kWarning);
    // Selecting the whole text lets the user's next typing replace it.
    if (box != nullptr) {
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
    }
    // Makes UpdateData return false, which keeps OnOK from ending the dialog, and spares the user
    // a second warning from later fields.
    failed_ = true;
}

// ------------------------------------------------------------------ SystemMenu

SystemMenu::SystemMenu(Dialog& owner) : owner_(owner), menu_(std::make_unique<QMenu>(&owner)) {
    AppendItem(kSysCommandMove, QStringLiteral("&Move"));
    // The part after the tab is shown in the menu's shortcut column; it binds no key.
    AppendItem(kSysCommandClose, QStringLiteral("&Close\tAlt+F4"));
}

// Defined here because QMenu is only forward-declared in the header. The menu is also a Qt child
// of the dialog; deleting it through the unique_ptr takes it off the parent's list, so it is not
// deleted twice.
SystemMenu::~SystemMenu() = default;

void SystemMenu::AppendSeparator() {
    menu_->addSeparator();
}

// The command travels in wParam, so an added item needs a kSysCommand entry in the map to have an
// effect; unknown commands end in default processing, which drops them.
void SystemMenu::AppendItem(uint32_t command, const QString& text) {
    QAction* action = menu_->addAction(text);
    action->setData(command);
    QObject::connect(action, &QAction::triggered, &owner_, [this, command] {
        owner_.SendMessage({MessageKind::kSysCommand, Notification::kClicked, 0, command, 0});
    });
}

void SystemMenu::Open(const QPoint& globalPosition) {
    // popup returns at once; the choice arrives later through the triggered signal.
    menu_->popup(globalPosition);
}

// ---------------------------------------------------------------- PaintContext

PaintContext::PaintContext(Dialog& dialog) : dialog_(dialog), painter_(&dialog) {}

// The painter is opened on the dialog by the constructor, so a PaintContext belongs inside the
// handling of a paint event and should be gone when that ends.
void PaintContext::EraseIconBackground() {
    painter_.fillRect(dialog_.rect(), dialog_.palette().window());
}

void PaintContext::DrawIcon(int x, int y, const QIcon& icon, QSize size) {
    painter_.drawPixmap(x, y, icon.pixmap(size));
}

// ---------------------------------------------------------------------- Dialog

QFont DialogFont(std::string_view face, int points) {
    QFont font(Latin1(face), points);
    // QFontInfo tells which font was really picked. When its family is not the one asked for, Qt
    // has substituted another, and the generic sans-serif is requested instead.
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0) {
        font = QFont(QStringLiteral("Sans Serif"), points);
        font.setStyleHint(QFont::SansSerif);
    }
    return font;
}

// The order matters: the font is set before it is measured, and the base units are needed for the
// window's size and for each control's place.
Dialog::Dialog(int templateId, const Resources& resources, MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), template_(RequireTemplate(resources, templateId)), resources_(resources),
      messages_(messages) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    if (template_.style & style::kCaption) {
        flags |= Qt::WindowTitleHint;
    }
    if (template_.style & style::kSysMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags); // no minimise or maximise box
    setWindowTitle(Latin1(template_.caption));
    setFont(DialogFont(template_.fontFace, template_.fontPoints));
    base_ = MeasureBaseUnits(font());
    const UnitRect size = DialogUnitsToPixels(template_.rect, base_);
    setFixedSize(size.w, size.h);

    // Qt's default tab order is the order of creation, so going through the template in order
    // gives the tab order too.
    for (const ControlTemplate& control : template_.controls) {
        QWidget* widget = CreateControl(control);
        widget->setObjectName(Latin1(control.name));
        widget->setProperty("controlId", control.id);
        widget->setGeometry(ToQRect(DialogUnitsToPixels(control.rect, base_)));
        // A control without kTabStop is skipped by Tab and does not take the focus on a click
        // either.
        widget->setFocusPolicy((control.style & style::kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
        widget->setVisible((control.style & style::kVisible) != 0);
        controls_.emplace_back(control.id, widget);
    }
    // Frames and labels lie behind the controls they surround and take no
    // clicks, so a click on them is a click on the dialog's background.
    for (auto& [id, widget] : controls_) {
        if (qobject_cast<QGroupBox*>(widget) != nullptr ||
            qobject_cast<QLabel*>(widget) != nullptr) {
            widget->lower();
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    // The base map has no entry for kCommandHelp, so F1 does nothing until a class maps it.
    BindKey(QKeySequence(Qt::Key_F1), [this] { SendMessage(Command(kCommandHelp)); });
    if (template_.style & style::kSysMenu) {
        // Created before the Alt+Space binding, whose action uses the pointer without a check.
        systemMenu_ = std::make_unique<SystemMenu>(*this);
        BindKey(QKeySequence(Qt::ALT | Qt::Key_Space),
                [this] { systemMenu_->Open(mapToGlobal(QPoint(0, 0))); });
    }
}

Dialog::~Dialog() = default;

// Returns a widget parented to the dialog, which therefore owns it. Signals are connected here to
// send commands carrying the template's id; name, place, focus policy and visibility are set by
// the constructor.
QWidget* Dialog::CreateControl(const ControlTemplate& control) {
    const int id = control.id;
    switch (control.controlClass) {
    case ControlClass::kButton: {
        const uint32_t kind = control.style & style::kButtonKindMask;
        if (kind == style::kGroupBox) {
            return new QGroupBox(Latin1(control.caption), this);
        }
        auto* button = new QPushButton(Latin1(control.caption), this);
        // Enter is routed by the dialog itself (PressEnter), not by Qt's
        // automatic default buttons.
        button->setAutoDefault(false);
        // DefaultButtonId later finds the button by this flag.
        button->setDefault(kind == style::kDefaultPushButton);
        // Keeps a right click on the button from being passed up to the dialog, where it would be
        // offered to contextMenuEvent.
        button->setContextMenuPolicy(Qt::PreventContextMenu);
        connect(button, &QPushButton::clicked, this, [this, id] { SendMessage(Command(id)); });
        return button;
    }
    case ControlClass::kListBox: {
        auto* list = new ListBox((control.style & style::kListSort) != 0, this);
        list->setContextMenuPolicy(Qt::PreventContextMenu);
        // Without kListNotify the list still works, but its selections send no message.
        if (control.style & style::kListNotify) {
            connect(list, &ListBox::SelectionMadeByUser, this,
                    [this, id] { SendMessage(Command(id, Notification::kSelChange)); });
        }
        return list;
    }
    case ControlClass::kEdit:
        return new LineEditBox((control.style & style::kEditLowerCase) != 0, this);
    case ControlClass::kStatic: {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if ((control.style & style::kStaticKindMask) == style::kStaticIcon) {
            label->setPixmap(resources_.LoadIcon(control.resource).pixmap(IconSize()));
        } else {
            // The format is set before the text so that a caption looking like markup is shown as
            // written.
            label->setTextFormat(Qt::PlainText);
            label->setText(Latin1(control.caption));
            label->setWordWrap(true);
        }
        return label;
    }
    }
    // Keeps the result non-null for a class value outside the enumeration, as the constructor uses
    // the widget unchecked.
    return new QWidget(this);
}

// Searches in template order, so when ids repeat, as kNoControlId may, the first control wins.
// Control<T> also gives null when the type does not fit.
QWidget* Dialog::GetDlgItem(int id) const {
    for (const auto& [controlId, widget] : controls_) {
        if (controlId == id) {
            return widget;
        }
    }
    return nullptr;
}

// Kept out of the constructor because OnInitDialog is virtual and a derived override could not be
// reached from there. The flag is set before the call, so a nested call does not start over, and a
// dialog shown again keeps what its controls hold.
void Dialog::Initialise() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    // An override returns false to keep the focus it has set itself.
    if (OnInitDialog()) {
        for (const auto& [id, widget] : controls_) {
            // Tests isHidden and not isVisible: the dialog is not shown yet, so none of its
            // children would count as visible.
            if (widget->focusPolicy() != Qt::NoFocus && !widget->isHidden() &&
                widget->isEnabled()) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void Dialog::CentreWindow() {
    // A template at (0, 0) opens centred: over its owner, or on the screen.
    if (template_.rect.x != 0 || template_.rect.y != 0) {
        move(template_.rect.x, template_.rect.y);
        return;
    }
    QRect area;
    if (parentWidget() != nullptr) {
        area = parentWidget()->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With neither an owner nor a screen to go by, the position is left alone.
    if (!area.isValid()) {
        return;
    }
    // The frame is centred, so the window system's frame has to be known:
    // creating the native window gives it where the platform can tell.
    winId();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    // move places the frame's corner, hence the outer size. The minus ones match QRect::center:
    // for an area from 0, 1000 wide, the centre is 499; a frame 300 wide gives 499 - 149 = 350,
    // leaving 350 on both sides.
    move(area.center() - QPoint((outer.width() - 1) / 2, (outer.height() - 1) / 2));
}

void Dialog::PrepareToShow() {
    // A dialog shown a second time still has the flag from its last EndDialog; left set, its close
    // box would bypass the cancel command.
    ending_ = false;
    Initialise();
    CentreWindow();
}

int Dialog::DoModal() {
    PrepareToShow();
    return exec();
}

void Dialog::Open() { // NOLINT(bugprone-virtual-near-miss): see the header
    PrepareToShow();
    show();
}

// The flag goes up before done, so that a close event arriving while the dialog ends goes to
// QDialog and is not turned into another cancel.
void Dialog::EndDialog(int result) {
    ending_ = true;
    done(result);
}

// Each call makes a fresh DataExchange, so an earlier failure does not carry over. A failed save
// is not rolled back: members read up to the failing step keep their new values.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void Dialog::MessageBox(const QString& text, const QString& caption, MessageBoxes::Kind kind) {
    messages_.Show(this, text, caption.isEmpty() ? QCoreApplication::applicationName() : caption,
                   kind);
}

// The shortcut acts whichever control has the focus, and its keys do not reach keyPressEvent.
// Binding the same keys twice in a window makes them ambiguous to Qt, and then neither action
// runs.
QObject* Dialog::BindKey(const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this,
            [this, action = std::move(action)] { RunGuarded(action); });
    return shortcut;
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// When validation fails the dialog stays open with the focus in the box at fault.
void Dialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(kCommandOk);
    }
}

void Dialog::OnCancel() {
    EndDialog(kCommandCancel);
}

// The null base ends the walk in SendMessage. The entries point to virtual methods, so overriding
// OnOK or OnCancel is enough; a derived class needs no entry of its own for them.
const MessageMap& Dialog::BaseMessageMap() {
    static const MessageMap map{nullptr,
                                {
                                    MapCommand(kCommandOk, &Dialog::OnOK),
                                    MapCommand(kCommandCancel, &Dialog::OnCancel),
                                }};
    return map;
}

const MessageMap& Dialog::GetMessageMap() const {
    return BaseMessageMap();
}

MessageResult Dialog::SendMessage(const Message& message) {
    // A stack, because handlers send messages themselves: closing by the system command sends the
    // cancel command from within. Storing a pointer is enough, as the message outlives this
    // synchronous call.
    handling_.push_back(&message);
    MessageResult result;
    // The derived table comes first, so its entry hides one for the same message in a base table.
    for (const MessageMap* map = &GetMessageMap(); map != nullptr && !result.handled;
         map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            if (!Matches(entry, message)) {
                continue;
            }
            // Set before the handler runs: one stopped for lack of memory still counts as handled,
            // and default processing does not follow it.
            result.handled = true;
            RunGuarded([&] {
                // The type of the handler decides which arguments it gets. For characters lParam
                // is split into two 16-bit halves: 0x00010003 gives 3 and then 1.
                std::visit(
                    Overloaded{
                        [&](PlainHandler h) { (this->*h)(); },
                        [&](SysCommandHandler h) { (this->*h)(message.wParam, message.lParam); },
                        [&](CharHandler h) {
                            (this->*h)(message.wParam,
                                       static_cast<uint32_t>(message.lParam & 0xFFFF),
                                       static_cast<uint32_t>((message.lParam >> 16) & 0xFFFF));
                        },
                        [&](IconHandler h) { result.icon = (this->*h)(); },
                    },
                    entry.handler);
            });
            break;
        }
    }
    if (!result.handled) {
        // The default result has handled false, so a caller can tell that no map entry took the
        // message.
        result = DefaultProcessing(message);
    }
    // Popped after default processing too, which brings the enclosing message back on top for its
    // handler's own call to Default.
    handling_.pop_back();
    return result;
}

// Guards may nest, as when a bound key sends a message; the innermost one catches the exception,
// so a single box appears.
void Dialog::RunGuarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::bad_alloc&) {
        // The one exception caught: it ends this action, not the program.
        MessageBox(QStringLiteral("There was not enough memory to finish this, so it was "
                                  "stopped. Everything it had not reached is as it was."),
                   {}, MessageBoxes::Kind::kError);
    }
}

// Lets a handler add the standard behaviour to its own. It acts on the innermost message, and does
// nothing outside message handling.
void Dialog::Default() {
    if (!handling_.empty()) {
        DefaultProcessing(*handling_.back());
    }
}

MessageResult Dialog::DefaultProcessing(const Message& message) {
    switch (message.kind) {
    case MessageKind::kSysCommand:
        // The mask drops bits that do not belong to the command, so values differing only there
        // reach the same case.
        switch (message.wParam & kSysCommandMask) {
        case kSysCommandClose:
            // Sent as a message and not by calling OnCancel, so that a class's own map entry for
            // cancel is honoured.
            SendMessage(Command(kCommandCancel));
            break;
        case kSysCommandMove:
            if (QWindow* window = windowHandle()) {
                window->startSystemMove();
            }
            break;
        default:
            break;
        }
        break;
    case MessageKind::kPaint:
        // Null unless Qt is painting right now; a kPaint sent at another time paints nothing here.
        if (paintEvent_ != nullptr) {
            QDialog::paintEvent(paintEvent_);
        }
        break;
    case MessageKind::kCommand:
    case MessageKind::kQueryDragIcon:
    case MessageKind::kChar:
        break;
    }
    return {};
}

void Dialog::KeepOnTop() {
    if (windowFlags() & Qt::WindowStaysOnTopHint) {
        return; // already in the topmost band
    }
    // The widget's own flag change would hide and re-show the window (and
    // end a modal loop); the platform window takes the flag in place.
    overrideWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Without a platform window there is nothing to update yet; the flags stored in the widget are
    // used when it is created.
    if (QWindow* window = windowHandle()) {
        window->setFlags(windowFlags());
    }
}

QSize Dialog::IconSize() const {
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    return QSize(side, side);
}

// The event belongs to Qt and is valid during this call only, so the pointer is cleared
// afterwards. Default processing needs it to run QDialog's painting.
void Dialog::paintEvent(QPaintEvent* event) {
    paintEvent_ = event;
    SendMessage({MessageKind::kPaint});
    paintEvent_ = nullptr;
}

int Dialog::DefaultButtonId() const {
    for (const auto& [id, widget] : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button != nullptr && button->isDefault()) {
            return id;
        }
    }
    return kCommandOk;
}

void Dialog::PressEnter() {
    // A focused push button takes Enter as its own click; anywhere else
    // Enter is the default button's command, or accept when there is none.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        // Goes through the clicked connection from CreateControl, which sends the button's own id;
        // a disabled button sends nothing.
        button->click();
        return;
    }
    SendMessage(Command(DefaultButtonId()));
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries the keypad modifier, which would otherwise fail the test
    // for no modifiers.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            SendMessage(Command(kCommandCancel));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PressEnter();
            return;
        default:
            break;
        }
    }
    // Keys the controls pass on arrive here too; only a character typed
    // while the dialog window itself has the focus is the dialog's own.
    QWidget* focus = focusWidget();
    const QString text = event->text();
    // Tab is left out because it moves the focus. With a control focused, the key goes to ignore
    // below.
    if ((focus == nullptr || focus == this) && !text.isEmpty() && text != u"\t") {
        // The character code is the byte: control characters as they are,
        // others in code page 437 ('?' for one the code page lacks).
        const char16_t unit = text.front().unicode();
        // Ctrl+A arrives as U+0001 and is sent as 1, while é (U+00E9) becomes 0x82.
        const std::optional<uint8_t> code =
            unit < 0x20 ? std::optional<uint8_t>(static_cast<uint8_t>(unit)) : UnicodeToCp437(unit);
        // The repeat count fills the low half of lParam and the high half stays 0, so a
        // CharHandler gets 0 as its last argument.
        SendMessage({MessageKind::kChar, Notification::kClicked, 0, code.value_or('?'),
                     event->count() & 0xFFFF});
        return;
    }
    event->ignore();
}

void Dialog::closeEvent(QCloseEvent* event) {
    if (ending_) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box is a system command, which default processing turns
    // into cancel.
    event->ignore();
    // Whether the window goes away is up to the handlers: by default the command becomes
    // kCommandCancel and OnCancel calls EndDialog.
    SendMessage({MessageKind::kSysCommand, Notification::kClicked, 0, kSysCommandClose, 0});
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
    // childAt passes over frames and labels, as they are transparent to the mouse, so a right
    // click on them opens the menu too.
    if (systemMenu_ != nullptr && childAt(event->pos()) == nullptr) {
        systemMenu_->Open(event->globalPos());
        return;
    }
    event->ignore();
}

// Does not close the dialog by itself. EndDialog finishes through done and not through accept or
// reject, so the command does not loop back here.
void Dialog::accept() {
    SendMessage(Command(kCommandOk));
}

void Dialog::reject() {
    SendMessage(Command(kCommandCancel));
}
