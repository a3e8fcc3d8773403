#include "ui/shell/about.h"

#include "core/common/path_util.h"
#include "core/common/product.h"
#include "ui/common/click_label.h"
#include "ui/common/elide.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace corvane::ui {

namespace {

// The label is sized to the text given here. Whoever changes its text or font later has to call
// adjustSize again, or the new text may be cut off.
QLabel* fixed_label(QWidget* parent, const char* name, int left, int top, std::string_view text) {
    auto* label = make_label(parent, name, left, top, body_text);
    label->setText(qs(text));
    label->adjustSize();
    return label;
}

} // namespace

TFAbout::TFAbout(std::string host, std::function<bool(const std::string&)> open_url,
                 const std::filesystem::path& projects, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      host_(std::move(host)), open_url_(std::move(open_url)) {
    setObjectName("FAbout");
    apply_window_style(this);
    QPalette text_colour = palette();
    text_colour.setColor(QPalette::WindowText, body_text);
    setPalette(text_colour);
    setWindowTitle("Software Corvane");

    auto* image2 = new ClickLabel(this);
    image2->setObjectName("Image2");
    image2->setGeometry(32, 24, 81, 81);
    image2->setScaledContents(true);
    image2->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(81, 81));
    image2->setCursor(Qt::PointingHandCursor);
    image2->on_click = [this] { Label4Click(); };

    QLabel* label1 = fixed_label(this, "Label1", 128, 24, "Software Corvane ");
    QFont title = label1->font();
    title.setBold(true);
    title.setPointSize(10);
    label1->setFont(title);
    // Bold type at another size needs a different width from the one fixed_label measured.
    label1->adjustSize();
    fixed_label(this, "Label2", 128, 39, "");
    fixed_label(this, "Label6", 128, 62, "Software Code : ");
    fixed_label(this, "Label9", 240, 62, "");
    fixed_label(this, "Label3", 128, 77, "Version :");
    fixed_label(this, "Label10", 240, 77, "");
    fixed_label(this, "Label8", 128, 93, "Document Code :");
    fixed_label(this, "Label12", 240, 93, "");

    auto* label4 = new ClickLabel(this);
    label4->setObjectName("Label4");
    label4->setText(qs(host_));
    QFont link = label4->font();
    link.setUnderline(true);
    label4->setFont(link);
    QPalette blue = label4->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label4->setPalette(blue);
    label4->setCursor(Qt::PointingHandCursor);
    // The move below needs the final width: a label 150 wide goes to min(316, 425 - 8 - 150) =
    // 267, while one 80 wide stays at 316.
    label4->adjustSize();
    // A long host name moves left rather than running past the window's edge.
    label4->move(std::min(316, 425 - 8 - label4->width()), 131);
    label4->on_click = [this] { Label4Click(); };

    // Where the projects are kept: beside the program, or in the user's data folder.
    fixed_label(this, "Label13", 128, 109, "Projects :");
    QLabel* folder = fixed_label(this, "Label14", 240, 109, "");
    // The path has 425 - 8 - 240 = 177 pixels. Cutting in the middle keeps both its start and its
    // last folder names in sight.
    set_elided_text(folder, qs(core::utf8_from_path(projects)), 425 - 8 - 240, Qt::ElideMiddle);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder->adjustSize();

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("LbButton1");
    ok->setGeometry(32, 115, 81, 22);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TFAbout::showEvent(QShowEvent* event) {
    // The name has to match an object name set in the constructor, since the label found is used
    // directly.
    const auto set = [this](const char* name, std::string_view text) {
        auto* label = findChild<QLabel*>(name);
        label->setText(qs(text));
        label->adjustSize();
    };
    set("Label2", core::Model_Description);
    set("Label9", core::Software_Code);
    set("Label10", core::Software_Version);
    set("Label12", core::Document_Code);
    // The width of 425 is also written into the constructor's right-edge sums for the host name
    // and the folder, so they have to change together.
    setFixedSize(425, 148);
    QDialog::showEvent(event);
}

void TFAbout::Label4Click() {
    // With an empty open_url_ a click does nothing. The function's result is not used, so a failed
    // opening goes unreported here.
    if (open_url_) open_url_(core::WebLinks{host_}.home_page());
}

} // namespace corvane::ui
