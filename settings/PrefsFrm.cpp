#include "settings/PrefsFrm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <string>

#include "core/Color.h"
#include "core/SystemColors.h"
#include "graphics/Canvas.h"
#include "settings/Image.h"
#include "settings/MessageBoxes.h"
#include "settings/OpenDialog.h"
#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"
#include "settings/SpinEdit.h"
#include "system/ProgramFolder.h"
#include "system/Registry.h"
#include "system/Screens.h"

namespace quorvel {

namespace {

// The mark of a persisted field.
constexpr int kPersistedTag = 42;

// The client area of the 480 x 370 design: the outer size less a sizeable frame of 4 pixels a side and a
// caption bar of 19 pixels, the frame the layout was drawn in. Here the window system adds its own frame.
constexpr int kDesignClientWidth = 472;
constexpr int kDesignClientHeight = 343;
// The design's outer size, frame included: the size the dialog is centred by, whatever frame it gets here.
constexpr int kDesignWidth = 480;
constexpr int kDesignHeight = 370;

// The entries keep their texts; the masks list every format the pictures load, without blanks.
const char kPictureFilter[] =
    "All files (*.*)|*.*"
    "|All graphics files (*.bmp;*.gif;*.jpg;*.jpeg;*.ico;*.emf;*.wmf)|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.emf;*.wmf"
    "|Bitmap (*.bmp)|*.bmp"
    "|JPEG image (*.jpg; *.jpeg)|*.jpg;*.jpeg";

std::string ToStd(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

TPrefsForm::TPrefsForm(QWidget* parent, TErrorReporter errorReporter)
    : QDialog(parent), FErrorReporter(std::move(errorReporter)) {
    if (!FErrorReporter)
        FErrorReporter = [this](const std::exception& error) { ReportError(error); };
    setWindowTitle(QStringLiteral("Quorvelite -- Preferences"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor(ToQRgb(clBtnFace)));
    setPalette(face);
    resize(kDesignClientWidth, kDesignClientHeight);

    const Qt::Edges leftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    Label4 = MakeLabel("Label4", {8, 57, 19, 13}, QStringLiteral("Top"));
    Label2 = MakeLabel("Label2", {8, 32, 18, 13}, QStringLiteral("Left"));
    SampleImage = Place(new TImage(this), "SampleImage", {216, 8, 139, 104}, leftTopRight);
    Label6 = MakeLabel("Label6", {8, 123, 84, 13}, QStringLiteral("Background BMP"));
    Label1 = MakeLabel("Label1", {8, 8, 79, 13}, QStringLiteral("Window Position"));
    Label3 = MakeLabel("Label3", {104, 32, 28, 13}, QStringLiteral("Width"));
    Label5 = MakeLabel("Label5", {104, 57, 31, 13}, QStringLiteral("Height"));
    Label7 = MakeLabel("Label7", {8, 168, 186, 13}, QStringLiteral("Number of rows to break teams up over"));
    Label8 = MakeLabel("Label8", {8, 200, 107, 13}, QStringLiteral("Auto-hide Quorvel after"));
    Label9 = MakeLabel("Label9", {192, 200, 40, 13}, QStringLiteral("seconds"));
    Label10 = MakeLabel("Label10", {280, 200, 126, 13}, QStringLiteral("(0 means never auto-hide.)"));
    Label11 = MakeLabel("Label11", {280, 168, 168, 13}, QStringLiteral("(0 means figure it out \"intelligently\".)"));
    CloseButton = MakeButton("CloseButton", {392, 304, 73, 25}, Qt::RightEdge | Qt::BottomEdge, "&Cancel");
    SaveButton = MakeButton("SaveButton", {304, 304, 73, 25}, Qt::RightEdge | Qt::BottomEdge, "&Save");
    AboutButton = MakeButton("AboutButton", {8, 304, 73, 25}, Qt::LeftEdge | Qt::BottomEdge, "A&bout");
    // "1" in Wingdings is the open-folder symbol. A Wingdings without that glyph (the one of fonts-wine has
    // few) would show an empty box, so then the style's open-folder icon stands in for it.
    BackgroundBmpButton = MakeButton("BackgroundBmpButton", {436, 120, 25, 20}, Qt::TopEdge | Qt::RightEdge, "1");
    QFont symbols(QStringLiteral("Wingdings"));
    symbols.setPixelSize(11);
    if (QFontInfo(symbols).family() == symbols.family() && QFontMetrics(symbols).inFontUcs4(u'1')) {
        BackgroundBmpButton->setFont(symbols);
    } else {
        BackgroundBmpButton->setText(QString());
        BackgroundBmpButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
    // The persisted fields are named after their settings, and take their limits and design values from there.
    SetX = MakeSpinEdit(kSetX, {39, 28, 58, 22});
    SetY = MakeSpinEdit(kSetY, {39, 53, 58, 22});
    BackgroundBMP = Place(new QLineEdit(this), kBackgroundBMP.Name, {96, 120, 333, 21}, leftTopRight);
    BackgroundBMP->setProperty("Tag", kPersistedTag);
    SetWidth = MakeSpinEdit(kSetWidth, {143, 28, 58, 22});
    SetHeight = MakeSpinEdit(kSetHeight, {143, 53, 58, 22});
    NumberRows = MakeSpinEdit(kNumberRows, {207, 165, 58, 22});
    AutoHideTime = MakeSpinEdit(kAutoHideTime, {127, 197, 58, 22});
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = QString::fromUtf8(kPictureFilter);
    OpenDialog1->FilterIndex = 2;

    QWidget* const tabOrder[] = {SetX,        SetY,       SetWidth,    SetHeight,  BackgroundBMP, BackgroundBmpButton,
                                 AboutButton, SaveButton, CloseButton, NumberRows, AutoHideTime};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    SetX->setFocus();

    // A button with a modal result gives it to the dialog before its handler runs, and the dialog closes with
    // it once the handler has returned, also after an error.
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        setResult(mrOk);
        Handle(&TPrefsForm::SaveButtonClick);
        done(mrOk);
    });
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(AboutButton, &QPushButton::clicked, this, [this] { Handle(&TPrefsForm::AboutButtonClick); });
    connect(BackgroundBmpButton, &QPushButton::clicked, this, [this] { Handle(&TPrefsForm::BmpButtonClick); });
    connect(SampleImage, &TImage::Clicked, this, [this] { Handle(&TPrefsForm::BmpButtonClick); });

    FormCreate();
}

template <typename T>
T* TPrefsForm::Place(T* control, const char* name, const QRect& design, Qt::Edges anchors) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(design);
    if (anchors & (Qt::RightEdge | Qt::BottomEdge))
        FAnchored.push_back({control, design, anchors});
    return control;
}

QLabel* TPrefsForm::MakeLabel(const char* name, const QRect& design, const QString& caption) {
    auto* label = Place(new QLabel(caption, this), name, design);
    label->setTextFormat(Qt::PlainText);
    // Labels size themselves to their text: a caption a little wider in this font than in the design's is
    // not cut.
    label->resize(std::max(design.width(), label->sizeHint().width()), design.height());
    return label;
}

QPushButton* TPrefsForm::MakeButton(const char* name, const QRect& design, Qt::Edges anchors, const QString& caption) {
    auto* button = Place(new QPushButton(caption, this), name, design, anchors);
    // No button is the default: Enter presses none of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

TSpinEdit* TPrefsForm::MakeSpinEdit(const TSettingDef& setting, const QRect& design) {
    auto* spin = Place(new TSpinEdit(this), setting.Name, design);
    spin->SetMinValue(setting.MinValue);
    spin->SetMaxValue(setting.MaxValue);
    spin->SetValue(setting.DialogValue);
    spin->setProperty("Tag", kPersistedTag);
    return spin;
}

std::vector<QObject*> TPrefsForm::TaggedComponents() const {
    std::vector<QObject*> tagged;
    for (QObject* component : children()) {
        if (component->property("Tag").toInt() == kPersistedTag)
            tagged.push_back(component);
    }
    return tagged;
}

void TPrefsForm::Handle(void (TPrefsForm::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        FErrorReporter(error);
    }
}

void TPrefsForm::ReportError(const std::exception& error) {
    // Modal to the dialog and centred on it. Errors of its making wait until it is on the screen: a box shown
    // before would end up under it, blocked by the dialog's modality.
    if (isVisible())
        ShowErrorBox(this, error);
    else
        FPendingErrors.emplace_back(error.what());
}

void TPrefsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FPendingErrors.empty())
        QMetaObject::invokeMethod(this, &TPrefsForm::ShowPendingErrors, Qt::QueuedConnection);
}

void TPrefsForm::ShowPendingErrors() {
    while (!FPendingErrors.empty()) {
        const std::string message = std::move(FPendingErrors.front());
        FPendingErrors.erase(FPendingErrors.begin());
        ShowErrorBox(this, message);
    }
}

void TPrefsForm::reject() {
    done(mrCancel);
}

void TPrefsForm::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape press no button and do not close the dialog.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TPrefsForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int dx = width() - kDesignClientWidth;
    const int dy = height() - kDesignClientHeight;
    for (const Anchored& item : FAnchored) {
        QRect place = item.design;
        if (item.anchors & Qt::RightEdge) {
            if (item.anchors & Qt::LeftEdge)
                place.setWidth(std::max(0, place.width() + dx));
            else
                place.moveLeft(place.left() + dx);
        }
        if (item.anchors & Qt::BottomEdge) {
            if (item.anchors & Qt::TopEdge)
                place.setHeight(std::max(0, place.height() + dy));
            else
                place.moveTop(place.top() + dy);
        }
        item.control->setGeometry(place);
    }
}

QPoint DialogPlace(const TMonitor& monitor) {
    return {monitor.Left + std::max(0, (monitor.Width - kDesignWidth) / 2),
            monitor.Top + std::max(0, (monitor.Height - kDesignHeight) / 2)};
}

void TPrefsForm::FormCreate() {
    // Centred on the first monitor, which Qt lists first as the primary one. Placed before the dialog is
    // first shown, the point is where its frame's top left corner goes.
    const std::vector<TMonitor> monitors = Monitors();
    if (!monitors.empty())
        move(DialogPlace(monitors.front()));

    std::exception_ptr failure;
    {
        TRegistryDef store;
        store.SetRootKey(HKEY_LOCAL_MACHINE);
        // Without the key every field keeps its designed value, and nothing is said.
        if (!store.OpenSettingsKey(true))
            return;
        try {
            // The window's default place; Qt lists the primary screen first, so with one monitor it is the screen.
            const TMonitor place = DefaultWindowPlace(monitors);
            SetX->SetValue(place.Left);
            SetY->SetValue(place.Top);
            SetWidth->SetValue(place.Width);
            SetHeight->SetValue(place.Height);
            BackgroundBMP->setText(
                QString::fromStdString(store.ReadStringDef(kBackgroundBMP.Name, DefaultBackgroundPath())));
            for (QObject* component : TaggedComponents())
                store.LoadControl(component);
            if (QFileInfo(BackgroundBMP->text()).isFile())
                SampleImage->LoadPicture(ToStd(BackgroundBMP->text()));
        } catch (...) {
            failure = std::current_exception();
        }
        store.CloseKey();
    }
    // Reported once the store is closed; the dialog still opens with what was set before the error.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            FErrorReporter(error);
        }
    }
}

void TPrefsForm::SaveButtonClick() {
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    // When the key cannot be opened no key is current: the spin fields fail silently and BackgroundBMP
    // raises, which ends the saving.
    store.OpenKey(kSettingsKey, false);
    for (QObject* component : TaggedComponents())
        store.SaveControl(component);
    store.CloseKey();
}

void TPrefsForm::BmpButtonClick() {
    if (!OpenDialog1->Execute())
        return;
    BackgroundBMP->setText(OpenDialog1->FileName);
    SampleImage->LoadPicture(ToStd(OpenDialog1->FileName));
}

void TPrefsForm::AboutButtonClick() {
    ShowMessage(this, QString::fromUtf8("Quorvel is a scoreboard program designed to work with Ambrix.\n"
                                        "Copyright \u00A9 2026 the Quorvel developers."));
}

}  // namespace quorvel
