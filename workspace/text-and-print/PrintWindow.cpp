/*
 * Prints one picture to a chosen printer or to a PDF file, and shows a preview of where it will
 * land. SetUpPrinter configures the window's single QPrinter from the chosen entry and the
 * orientation. PrintPicture flattens transparency onto white and draws the picture into the
 * rectangle that PrintDestination gives. TPrintWindow owns the controls, and each control change
 * ends in UpdatePreview, which reconfigures printer_ and repaints TPrintPreviewBox. The box's
 * callbacks reach back into the window for the picture and for PreviewLayoutNow, so the preview is
 * measured on the paper of that same printer. InitPrintUI fills the printer list and keeps the
 * previous choice where it still exists.
 */
#include "workspace/text-and-print/PrintWindow.h"

#include "platform/widgets/Button.h"
#include "platform/widgets/ComboBox.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/NumberBox.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/Switch.h"
#include "shell/Dictionary.h"

#include <QEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPrinterInfo>

#include <new>

namespace pv {

namespace {

constexpr char kSetupIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000\" "
    "stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M6 9V3h12v6\"/>"
    "<rect x=\"3\" y=\"9\" width=\"18\" height=\"8\" rx=\"2\"/><path d=\"M7 14h10v7H7z\"/></svg>";

// Makes a 13-point label in the text colour at design position (x, y), in a fixed 130 x 20 box.
// Every number goes through DpI, so the label scales with the rest of the layout.
TLabel* Caption(const char* name, const char* text, QWidget* parent, int x, int y)
{
    auto* l = new TLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFontSize(13);
    l->setFontColour(kText);
    l->setGeometry(DpI(x), DpI(y), DpI(130), DpI(20));
    return l;
}

// Scales position and size alike through DpI, so all controls placed with it keep their design
// proportions.
void Place(QWidget* w, int x, int y, int width, int height) { w->setGeometry(DpI(x), DpI(y), DpI(width), DpI(height)); }

} // namespace

// ------------------------------------------------------------------ printing

void SetUpPrinter(QPrinter& printer, const QString& printerName, bool landscape)
{
    // An empty name means the PDF entry. There is no device to report paper, so PDF output gets
    // A4; a named printer keeps whatever paper it reports.
    if (printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(printerName);
    }
    // Set after either branch, so both outputs get them. Full page makes device pixels cover the
    // whole sheet, so margins come only from PrintDestination.
    printer.setResolution(kPrintDpi);
    printer.setFullPage(true);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QSizeF PaperSizeMm(const QPrinter& printer)
{
    // Reads the sheet's full rectangle in millimetres. If either side is under 1 mm, it falls back
    // to A4 in the layout's own orientation.
    const QPageLayout layout = printer.pageLayout();
    const bool landscape = layout.orientation() == QPageLayout::Landscape;
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    return paper.width() >= 1 && paper.height() >= 1 ? paper : A4PaperMm(landscape);
}

QImage PictureOnWhite(const ISkImage& picture)
{
    // Opaque pictures go out as their own image. Others are composited over a white RGB32 image of
    // the same size, so transparent pixels print as white. The result is a null image for a null
    // picture or a failed allocation.
    if (!picture)
        return {};
    if (picture->isOpaque())
        return picture->qimage();
    QImage onWhite(picture->width(), picture->height(), QImage::Format_RGB32);
    if (onWhite.isNull())
        return {};
    onWhite.fill(Qt::white);
    QPainter p(&onWhite);
    p.drawImage(0, 0, picture->qimage());
    return onWhite;
}

bool PrintPicture(QPrinter& printer, const ISkImage& picture, const TPrintSettings& settings)
{
    if (!picture)
        return false;
    // Returns true only if the painter begins and ends on the printer and the printer is in
    // neither the Error nor the Aborted state. An allocation failure on a large picture also
    // becomes false.
    try {
        const QImage onWhite = PictureOnWhite(picture);
        if (onWhite.isNull())
            return false;
        // Placement works in device pixels at the printer's logical resolution. At 300 dpi, for
        // example, A4 portrait is about 2480 x 3508 pixels (210 / 25.4 x 300 by 297 / 25.4 x 300).
        const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
        const QRectF dst = PrintDestination(QSizeF(printer.width(), printer.height()), dpiX, dpiY,
                                            QSize(picture->width(), picture->height()), settings);
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // An empty destination draws nothing, but the job is still begun and ended.
        if (!dst.isEmpty())
            painter.drawImage(dst, onWhite, QRectF(onWhite.rect()));
        const bool ended = painter.end();
        return ended && printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ------------------------------------------------------------------ preview

TPrintPreviewBox::TPrintPreviewBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TPrintPreviewBox::paintEvent(QPaintEvent*)
{
    // Nothing is drawn without a picture callback result, a layout callback or a size of at least
    // one pixel.
    const ISkImage picture = Picture ? Picture() : nullptr;
    if (!picture || width() < 1 || height() < 1 || !Layout)
        return;
    const TPrintPreview layout = Layout();
    if (layout.page.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(layout.page, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    // The half-pixel inset keeps the 1-pixel border on pixel centres inside the sheet.
    p.drawRect(layout.page.adjusted(0.5, 0.5, -0.5, -0.5));
    if (layout.picture.isEmpty())
        return;
    // The clip stops an "Original Size" picture that reaches past the margins from being drawn
    // there, matching the clip in the layout.
    p.setClipRect(layout.clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Smooth reduction first: a photograph drawn straight into a few hundred
    // pixels would alias.
    const QSize target = layout.picture.size().toSize().expandedTo(QSize(1, 1));
    QImage shown = picture->qimage();
    // When the target is under half the source width, the source is first reduced smoothly to
    // twice the target, and the painter does the last halving. For example, a 4000-pixel
    // photograph shown 250 wide is first scaled to 500.
    if (target.width() < shown.width() / 2)
        shown = shown.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Transparent parts show as they print: on white.
    p.drawImage(layout.picture, shown, QRectF(shown.rect()));
}

// ------------------------------------------------------------------ window

TPrintWindow::TPrintWindow(QWidget* parent) : TFloatingPanel(parent), printer_(std::make_unique<QPrinter>())
{
    // Every geometry below is in design units passed through DpI. PrinterNames defaults to the
    // system's printer list and can be replaced from outside.
    setObjectName(QStringLiteral("PrintWindow"));
    setFillColour(kPanelRaised);
    setRadius(15);
    setRestingShadow({4, 3, 3, kShadowDeep});
    resize(DpI(480), DpI(400));
    setTitle(QStringLiteral("Print"));
    closeBox()->setObjectName(QStringLiteral("PrintCloseBtn"));
    PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };

    LabelPrinter = Caption("PrinterLabel", "Printer", this, 20, 48);
    LabelPrinter->resize(DpI(100), LabelPrinter->height());
    SkSvg25 = new TSvgIcon(this);
    SkSvg25->setObjectName(QStringLiteral("SkSvg25"));
    SkSvg25->setSvgData(QByteArray(kSetupIcon));
    SkSvg25->setOverrideColour(kText);
    SkSvg25->setClickable(true);
    SkSvg25->setToolTip(QStringLiteral("Printer"));
    Place(SkSvg25, 130, 48, 20, 20);
    connect(SkSvg25, &TSvgIcon::clicked, this, &TPrintWindow::SkSvg25Click);

    cbPrinters = new TComboBox(this);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    cbPrinters->setTranslatable(false);
    Place(cbPrinters, 20, 70, 130, 28);
    // The filter widens the printer list while the mouse is over it (see eventFilter).
    cbPrinters->installEventFilter(this);
    connect(cbPrinters, &TComboBox::changed, this, &TPrintWindow::UpdatePreview);

    Caption("LandscapeLabel", "Landscape", this, 20, 110);
    swOrientation = new TSwitch(this);
    swOrientation->setObjectName(QStringLiteral("swOrientation"));
    Place(swOrientation, 20, 134, 38, 18);
    connect(swOrientation, &TSwitch::toggled, this, &TPrintWindow::swOrientationClick);

    Caption("ScalingLabel", "Scaling", this, 20, 164);
    cbScaleMode = new TComboBox(this);
    cbScaleMode->setObjectName(QStringLiteral("cbScaleMode"));
    Place(cbScaleMode, 20, 186, 130, 28);
    connect(cbScaleMode, &TComboBox::changed, this, &TPrintWindow::cbScaleModeChange);

    Caption("ImageDpiLabel", "Image DPI", this, 20, 226);
    nbImageDPI = new TNumberBox(this);
    nbImageDPI->setObjectName(QStringLiteral("nbImageDPI"));
    nbImageDPI->setRange(10, 2400);
    nbImageDPI->setValue(300);
    // The image resolution matters only in "Original Size", so it starts disabled;
    // cbScaleModeChange turns it on for that mode.
    nbImageDPI->setEnabled(false);
    Place(nbImageDPI, 20, 248, 130, 28);
    connect(nbImageDPI, &TNumberBox::valueChanged, this, &TPrintWindow::UpdatePreview);

    Caption("MarginLabel", "Margin (mm)", this, 20, 288);
    nbMargin = new TNumberBox(this);
    nbMargin->setObjectName(QStringLiteral("nbMargin"));
    nbMargin->setRange(0, 50);
    nbMargin->setDecimals(1);
    nbMargin->setValue(10);
    Place(nbMargin, 20, 310, 130, 28);
    connect(nbMargin, &TNumberBox::valueChanged, this, &TPrintWindow::UpdatePreview);

    pbPreview = new TPrintPreviewBox(this);
    pbPreview->setObjectName(QStringLiteral("pbPreview"));
    Place(pbPreview, 160, 44, 309, 323);
    // Both callbacks read the window's current state each time the box paints, so the preview
    // needs only an update() after a change.
    pbPreview->Picture = [this] { return Picture ? Picture() : nullptr; };
    pbPreview->Layout = [this] { return PreviewLayoutNow(); };

    bnCancel = new TButton(QStringLiteral("Cancel"), TButton::Look::Ghost, this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->setFontSize(13);
    Place(bnCancel, 20, 354, 62, 32);
    connect(bnCancel, &TButton::clicked, this, &TPrintWindow::bnCancelClick);
    bnPrint = new TButton(QStringLiteral("Print"), TButton::Look::Primary, this);
    bnPrint->setObjectName(QStringLiteral("bnPrint"));
    bnPrint->setFontSize(13);
    Place(bnPrint, 88, 354, 62, 32);
    connect(bnPrint, &TButton::clicked, this, &TPrintWindow::bnPrintClick);

    // Starts in portrait and hidden; InitPrintUI fills the lists before use.
    SetOrientationLandscape(false);
    hide();
}

TPrintWindow::~TPrintWindow() = default;

bool TPrintWindow::PdfChosen() const
{
    // The PDF entry follows the printers, so any index at or past printers_.size(), or a negative
    // one, counts as PDF. With no printers, index 0 is the PDF entry.
    return cbPrinters->itemIndex() >= printers_.size() || cbPrinters->itemIndex() < 0;
}

QString TPrintWindow::ChosenPrinterName() const
{
    const int i = cbPrinters->itemIndex();
    // The PDF entry yields an empty name, which SetUpPrinter reads as PDF output.
    return i >= 0 && i < printers_.size() ? printers_[i] : QString();
}

TPrintSettings TPrintWindow::Settings() const
{
    TPrintSettings s;
    // The list index maps through PrintScaleModeOf, so an index outside the three modes gives Best
    // Fit.
    s.mode = PrintScaleModeOf(cbScaleMode->itemIndex());
    s.marginMm = nbMargin->value();
    s.imageDpi = nbImageDPI->value();
    return s;
}

TPrintPreview TPrintWindow::PreviewLayoutNow() const
{
    const ISkImage picture = Picture ? Picture() : nullptr;
    // Without a picture the layout is empty, and the preview box then paints nothing.
    if (!picture)
        return {};
    return PreviewLayout(QSizeF(pbPreview->size()), PaperSizeMm(*printer_), QSize(picture->width(), picture->height()),
                         Settings());
}

void TPrintWindow::InitPrintUI()
{
    // The current choice is captured before the list is replaced. keptPdf needs a non-empty list,
    // so on the first call an unset combo box does not count as PDF.
    const QString kept = ChosenPrinterName();
    const bool keptPdf = cbPrinters->count() > 0 && PdfChosen();
    printers_ = PrinterNames ? PrinterNames() : QStringList();
    QStringList entries = printers_;
    entries << QString::fromLatin1(kPrintToPdfEntry);
    cbPrinters->setItems(entries);
    // Printer names are shown as they are; the PDF entry speaks the user's language.
    cbPrinters->setItemTranslatable(int(printers_.size()));
    // The new index is chosen in this order: the PDF entry if it was chosen, then the previous
    // printer by name, then the system default, then entry 0. For example, with B chosen from A, B
    // and a new list B, C, index 0 is chosen.
    int index = keptPdf ? int(printers_.size()) : int(printers_.indexOf(kept));
    if (index < 0) {
        const QString def = QPrinterInfo::defaultPrinterName();
        index = printers_.indexOf(def);
    }
    cbPrinters->setItemIndex(index < 0 ? 0 : index);
    // The scaling list is filled only once, so the chosen mode survives reopening.
    if (cbScaleMode->count() == 0) {
        cbScaleMode->setItems(
            {QStringLiteral("Best Fit"), QStringLiteral("Stretch to Fill"), QStringLiteral("Original Size")});
        cbScaleMode->setItemIndex(0);
    }
    UpdatePreview();
}

void TPrintWindow::UpdatePreview()
{
    // printer_ must be reconfigured before the repaint, because PreviewLayoutNow takes the paper
    // size from it.
    SetUpPrinter(*printer_, ChosenPrinterName(), FOrientationLandscape);
    pbPreview->update();
}

void TPrintWindow::SetOrientationLandscape(bool Value)
{
    // Keeps the field and the switch in step. It does not refresh the preview; callers do that.
    FOrientationLandscape = Value;
    swOrientation->setChecked(Value);
}

void TPrintWindow::swOrientationClick()
{
    SetOrientationLandscape(swOrientation->isChecked());
    UpdatePreview();
}

void TPrintWindow::cbScaleModeChange()
{
    nbImageDPI->setEnabled(cbScaleMode->itemIndex() == int(TPrintScaleMode::OriginalSize));
    UpdatePreview();
}

void TPrintWindow::SkSvg25Click()
{
    // printer_ is set up first, so the page setup dialog opens on the chosen printer and
    // orientation.
    UpdatePreview();
    QPageSetupDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The orientation chosen in the dialog is read back into the switch. The box is repainted
    // without UpdatePreview, because SetUpPrinter would reset the PDF entry's paper to A4.
    SetOrientationLandscape(printer_->pageLayout().orientation() == QPageLayout::Landscape);
    pbPreview->update();
}

bool TPrintWindow::bnPrintClick()
{
    const ISkImage picture = Picture ? Picture() : nullptr;
    if (!picture)
        return false;
    // The window hides before printing, and printer_ is reconfigured from the current controls.
    // For PDF, an empty file name cancels, returning false with no message.
    hide();
    UpdatePreview();
    if (PdfChosen()) {
        const QString file = AskPdfFileName ? AskPdfFileName() : QString();
        if (file.isEmpty())
            return false;
        printer_->setOutputFileName(file);
    }
    const bool printed = PrintPicture(*printer_, picture, Settings());
    // The file name is cleared, so the next job on printer_ does not carry it.
    printer_->setOutputFileName(QString());
    if (!printed && OnMessage)
        OnMessage(TranslateForDisplay(QStringLiteral("Printing failed")));
    return printed;
}

void TPrintWindow::bnCancelClick() { hide(); }

bool TPrintWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The printer list widens while the mouse is over it (long names).
    if (watched == cbPrinters) {
        if (event->type() == QEvent::Enter) {
            // Raising the list lets the widened box draw over the preview. It shrinks on leave
            // only when its popup is closed; the event then still goes to the base class.
            cbPrinters->raise();
            cbPrinters->resize(DpI(200), cbPrinters->height());
        } else if (event->type() == QEvent::Leave && !cbPrinters->isPopupOpen()) {
            cbPrinters->resize(DpI(130), cbPrinters->height());
        }
    }
    return TFloatingPanel::eventFilter(watched, event);
}

} // namespace pv
