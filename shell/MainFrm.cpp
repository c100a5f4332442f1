#include "shell/MainFrm.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include "core/Color.h"
#include "core/Errors.h"
#include "core/SystemColors.h"
#include "core/TextDecoding.h"
#include "graphics/Canvas.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"
#include "settings/FeedSettings.h"
#include "settings/Image.h"
#include "settings/PrefsFrm.h"
#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"
#include "shell/ErrorReport.h"
#include "shell/Label.h"
#include "shell/PanelView.h"
#include "shell/Timer.h"
#include "system/ProgramFolder.h"
#include "system/Screens.h"

namespace quorvel {

int AutoHideInterval(int seconds) {
    const std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    return static_cast<int>(milliseconds > kLargest ? kLargest : milliseconds);
}

TMainForm::TMainForm(std::uint16_t port, TMinimizeMode mode)
    : QWidget(nullptr), Application(*this, mode), Place(*this) {
    // Design settings; LoadSettings replaces place and size.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Quorvelite"));
    setGeometry(186, 104, 176, 102);
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, QColor(ToQRgb(clBtnFace)));
    setPalette(formPalette);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    ErrorReport = new TErrorReport(this);

    // Stacking follows creation: the background lowest, the message line above it, panel images above both.
    BackgroundImage = new TImage(this);
    BackgroundImage->setGeometry(rect());

    PopupMenu1 = new QMenu(this);
    Preferences1 = PopupMenu1->addAction(QStringLiteral("Preferences"));
    ShowOn1 = PopupMenu1->addMenu(QStringLiteral("Show on"));
    connect(ShowOn1, &QMenu::aboutToShow, this, [this] {
        Place.FillMonitorMenu(*ShowOn1, [this](const std::string& name) { Guarded([&] { Place.ShowOn(name); }); });
    });
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    connect(Preferences1, &QAction::triggered, this, [this] { Guarded([this] { Preferences1Click(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });
    connect(Exit1, &QAction::triggered, &FEvents, &TBoardEvents::Exiting);

    Label1 = new TLabel(this);
    Label1->setFont(TMessageLine::Font());
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::Window, Qt::black);
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(labelPalette);
    Label1->setGeometry(TMessageLine::Box(height(), 0));
    Label1->hide();

    Timer1 = new TTimer(this);
    Timer1->OnTimer = [this] { Guarded([this] { Timer1Timer(); }); };

    FormCreate(port);
}

TMainForm::~TMainForm() {
    // FormDestroy. The panel views go with the window, their parent.
    FFeed.reset();
    FPanels.reset();
}

template <typename Handler>
void TMainForm::Guarded(Handler&& handler) {
    // No error may cross Qt's event loop: each handler's errors end there, in the error report.
    try {
        handler();
    } catch (const std::exception& error) {
        ErrorReport->Show(error);
    }
}

void TMainForm::FormCreate(std::uint16_t port) {
    // One reading of the settings file serves the window and the feed. An unloadable background or an unusable
    // store is reported once LoadSettings is done; the window is made all the same.
    TRegistryDef store;
    Guarded([&] { LoadSettings(store); });
    FPanels = std::make_unique<TZoomReportss>();
    FFeed = std::make_unique<TScoreFeed>(*this, *FPanels, port);
    Guarded([&] {
        const TFeedListening listening = ReadFeedListening(store);
        FFeed->SetListening(listening.Address, listening.Senders);
        FFeed->SetGroup(listening.Group);
    });
    Guarded([this] { FFeed->Open(); });
    Application.OnRestore = [this] { Guarded([this] { ApplicationRestore(); }); };
}

void TMainForm::LoadSettings() {
    TRegistryDef store;
    LoadSettings(store);
}

void TMainForm::LoadSettings(TRegistryDef& store) {
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    // Without the key every read gives its default, so the window still covers its monitor and shows reports
    // (a read-only home on a kiosk must not leave a dead board); the failure is reported once that is done.
    // The store closes its key when it goes, also after an error.
    const bool opened = store.OpenSettingsKey(true);

    // The place is kept on the monitors from now on, as they come and go.
    Place.SetStored(TStoredPlace::Read(store));
    AnchorChildren();
    const auto integer = [&](const TSettingDef& setting) {
        return store.ReadIntegerDef(setting.Name, setting.WindowDefaultFor(TMonitor{}));
    };

    const std::string background = store.ReadStringDef(kBackgroundBMP.Name, DefaultBackgroundPath());
    const QFileInfo backgroundFile(QString::fromStdString(background));
    // A picture that cannot be loaded is reported once the values after it are read: left unread, they would
    // keep their old values, at start-up no auto-hide for the whole session.
    std::exception_ptr pictureFailure;
    if (backgroundFile.exists() && !backgroundFile.isDir()) {
        try {
            BackgroundImage->LoadPicture(background);
        } catch (...) {
            pictureFailure = std::current_exception();
        }
    }

    // Kept within the dialog's limits: a stored row count far beyond them would leave only the background.
    FNumberRows = kNumberRows.Clamp(integer(kNumberRows));
    FAutoHideTime = integer(kAutoHideTime);

    if (pictureFailure)
        std::rethrow_exception(pictureFailure);
    if (!opened) {
        std::string message = std::string("Failed to open the settings key '") + kSettingsKey + "'";
        if (!store.Failure().empty())
            message += "\n" + store.Failure();
        throw ERegistryException(message);
    }
}

void TMainForm::LayoutReport() {
    FLaidOutFor = QSize();
    // Whatever the layout leaves, also when it fails half-way, is what the views show: it hides every image
    // before drawing, so a failed refresh never shows a half-drawn bitmap.
    struct TSyncViews {
        TMainForm& Form;
        ~TSyncViews() { Form.SyncPanelViews(); }
    } sync{*this};
    // A panel shown while the others are drawn has the window's pending repaints done with it: they are done
    // first, so that none of them paints a bitmap that another thread is drawing.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    RefreshPanels(*this, FNumberRows);
    FLaidOutFor = size();
}

void TMainForm::RefreshDisplay() {
    LayoutReport();
    Application.Restore();
    if (FAutoHideTime > 0) {
        Timer1->SetInterval(AutoHideInterval(FAutoHideTime));
        Timer1->SetEnabled(true);
    }
}

void TMainForm::SyncPanelViews() {
    for (TPanelView* view : FPanelImages)
        view->Sync();
}

void TMainForm::Timer1Timer() {
    Timer1->SetEnabled(false);
    Application.Minimize();
}

void TMainForm::ApplicationRestore() {
    Timer1->SetEnabled(false);
}

void TMainForm::Exit1Click() {
    close();
}

int TMainForm::ShowPreferences() {
    // Owned by the application, not the window; released once the events queued for it are handled.
    struct TRelease {
        void operator()(TPrefsForm* dialog) const { dialog->deleteLater(); }
    };
    // The dialog shows the errors of its own making in boxes modal to it: the error report's boxes belong to
    // this window, which the dialog blocks.
    std::unique_ptr<TPrefsForm, TRelease> dialog(new TPrefsForm(nullptr));
    FFeed->Suspend();
    // Whatever happens in the dialog, the feed reads again: otherwise every later datagram would stay unread.
    struct TResume {
        TScoreFeed& Feed;
        ~TResume() { Feed.Resume(); }
    } resume{*FFeed};
    return dialog->exec();
}

void TMainForm::FormKeyUp(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_F5)
        return;
    // What the dialog saves reaches this window at the next start, or through the menu's dialog.
    ShowPreferences();
}

void TMainForm::Preferences1Click() {
    if (ShowPreferences() == mrOk)
        LoadSettings();
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    // Holding F5 repeats the key; only its real release counts, so it opens one dialog.
    if (event->isAutoRepeat())
        return;
    Guarded([&] { FormKeyUp(event->key(), event->modifiers()); });
}

void TMainForm::FeedHideCommand() {
    Application.Minimize();
    Timer1->SetEnabled(false);
}

void TMainForm::FeedTextMessage(const std::string& text) {
    Label1->setVisible(true);
    Label1->SetCaption(QString::fromStdU16String(DecodeText(text)));
}

void TMainForm::FeedReportMessage(const std::string& message) {
    RefreshDisplay();
    emit FEvents.ReportShown(message);
}

void TMainForm::FeedError(const std::exception& error) {
    // A message that failed may have left its panels half-built: they are not drawn again.
    FLaidOutFor = QSize();
    ErrorReport->Show(error);
}

void TMainForm::FeedShowMessage(const std::string& text) {
    // A box of its own, as the socket error has always had; counted with the others for the desk.
    ErrorReport->Count(text);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                                QString::fromStdU16String(DecodeText(text)), QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TMainForm::FeedNotice(const std::string& text) {
    ErrorReport->Note(text);
}

TPanelImage& TMainForm::PanelImage(int index) {
    CheckListIndex(index, PanelImageCount());
    return FPanelImages[static_cast<std::size_t>(index)]->Image;
}

void TMainForm::PanelDrawn(int index) {
    FPanelImages[static_cast<std::size_t>(index)]->ShowDrawn();
}

TPanelImage& TMainForm::CreatePanelImage() {
    auto* view = new TPanelView(this);
    view->raise();
    FPanelImages.push_back(view);
    return view->Image;
}

void TMainForm::FormClose() {
    if (FFeed)
        FFeed->Close();
}

TWindowState TMainForm::WindowState() const {
    return !isVisible() ? TWindowState::Hidden : isMinimized() ? TWindowState::Minimized : TWindowState::Shown;
}

bool TMainForm::Minimized() const {
    return Application.Minimized();
}

int TMainForm::HideLeftMs() const {
    return Timer1->Counting() ? Timer1->RemainingTime() : -1;
}

int TMainForm::PanelsShown() const {
    return FPanels->Count();
}

std::optional<QString> TMainForm::MessageLine() const {
    if (!Label1->isVisibleTo(this))
        return std::nullopt;
    return Label1->Caption();
}

TFeedCounters TMainForm::FeedCounters() const {
    return FFeed->Counters();
}

TLastMessage TMainForm::LastMessage() const {
    return FFeed->LastMessage();
}

std::int64_t TMainForm::LastDatagramUnixMs() const {
    return FFeed->LastDatagramUnixMs();
}

std::optional<TFeedGroup> TMainForm::FeedGroup() const {
    const std::optional<TIpAddress> group = FFeed->Group();
    if (!group)
        return std::nullopt;
    return TFeedGroup{*group, FFeed->GroupInterfaceNames()};
}

TBoardErrors TMainForm::Errors() const {
    return {ErrorReport->Reported(), ErrorReport->Noted(), ErrorReport->LastMessage(), ErrorReport->LastUnixMs()};
}

bool TMainForm::ErrorBoxOpen() const {
    // The standard error report's box, or the socket error's at start-up.
    const QList<QMessageBox*> boxes = findChildren<QMessageBox*>();
    return std::any_of(boxes.begin(), boxes.end(), [](const QMessageBox* box) { return box->isVisible(); });
}

QImage TMainForm::Picture() {
    // Drawn straight into an image of the screen's format, by the window's own painting: some milliseconds for a
    // full-HD window. A grab would go through a pixmap with an alpha channel and two conversions.
    QImage image(size(), QImage::Format_RGB32);
    render(&image);
    return image;
}

void TMainForm::ShowError(const std::exception& error) {
    ErrorReport->Show(error);
}

void TMainForm::Restore(const std::string& message, bool minimized, std::int64_t hideLeftMs) {
    try {
        TStringList tokens(message);
        ParseReports(tokens, *FPanels);
        RefreshDisplay();
    } catch (...) {
        // Whatever the parse left half-built goes: the board starts empty.
        FPanels->Clear();
        throw;
    }
    if (minimized || hideLeftMs == 0) {
        Timer1->SetEnabled(false);
        Application.Minimize();
    } else if (hideLeftMs > 0) {
        Timer1->StartRemaining(static_cast<int>(std::min<std::int64_t>(hideLeftMs, Timer1->Interval())));
    } else {
        Timer1->SetEnabled(false);
    }
}

bool TMainForm::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::UpdateRequest:
            // Every repaint of the window or a child comes through here.
            emit FEvents.Repainted();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            emit FEvents.StateChanged();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
    emit FormClosed();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    AnchorChildren();
    QWidget::resizeEvent(event);
    // A window manager may carry out the size asked for only after a report was laid out for the size the
    // window had meanwhile (one monitor of a wall): the report is laid out again for the size meant.
    if (FLaidOutFor.isValid() && size() != FLaidOutFor && size() == Place.Requested().size())
        Guarded([this] { LayoutReport(); });
}

void TMainForm::AnchorChildren() {
    BackgroundImage->setGeometry(rect());
    // Label1 keeps its distance from the bottom edge.
    Label1->move(TMessageLine::Box(height(), 0).topLeft());
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
    // The background, the message line and every panel image leave the event to the window, so each
    // carries the menu.
    PopupMenu1->popup(event->globalPos());
}

}  // namespace quorvel
