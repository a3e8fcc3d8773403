#include "ui/shell/soft_options.h"

#include "core/common/path_util.h"
#include "core/common/product.h"
#include "core/shell/language_list.h"
#include "core/text/language_file.h"
#include "ui/common/click_label.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>

namespace corvane::ui {

namespace {

// Side of a picture's square label and also the limit above which a picture is scaled down.
constexpr int picture_size = 48;
// Used for the label's geometry and for eliding its text, so the two must stay equal: otherwise a
// long name would be cut off without its ellipsis or shortened too early.
constexpr int slot_name_width = 160;
constexpr int checking_text = 322;

// The box is only moved, not sized: its width depends on its text, so Set_Lang calls adjustSize
// once the text is known.
QCheckBox* make_check_box(QWidget* parent, const char* name, int left, int top) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->move(left, top);
    return box;
}

QPushButton* make_button(QWidget* parent, const char* name, int left, int top, int width,
                         int height) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFSoftOptions::TFSoftOptions(const core::TextTable& texts,
                             std::vector<std::filesystem::path> language_folders,
                             const ShellServices& services,
                             std::function<bool(const std::string&)> try_language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), texts_(texts),
      language_folders_(std::move(language_folders)), services_(services),
      try_language_(std::move(try_language)) {
    setObjectName("FSoftOptions");
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", 16, 42, header_grey, 0, true);

    PC_Options = new QTabWidget(this);
    PC_Options->setObjectName("PC_Options");
    PC_Options->setGeometry(8, 66, 493, 260);
    const auto page = [this](const char* name) {
        auto* widget = new QWidget;
        widget->setObjectName(name);
        widget->setAutoFillBackground(true);
        PC_Options->addTab(widget, QString());
        return widget;
    };
    TS_Language = page("TS_Language");
    TS_Con_Options = page("TS_Con_Options");
    TS_Soft_Settings = page("TS_Soft_Settings");
    build_language_page();
    build_connection_page();
    build_settings_page();

    // At the right edge, 13 px in, 10 px apart.
    const int cancel_left = 509 - 13 - dialog_button_width;
    Btn_OK = make_button(this, "Btn_OK", cancel_left - 10 - dialog_button_width, 336,
                         dialog_button_width, 28);
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));
    Btn_Cancel = make_button(this, "Btn_Cancel", cancel_left, 336, dialog_button_width, 28);
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    setFixedSize(509, 373);
    Set_Lang();
}

// Six slots, three down the left and three down the right, and the page buttons.
void TFSoftOptions::build_language_page() {
    L_Sel_Lang = make_label(TS_Language, "L_Sel_Lang", 12, 10, body_text, 0, true);
    // The slots run down the left column first. For k = 4 the left edge is 256 and the top is 36 +
    // 54 * 1 = 90, and the widgets are named I_L5 and L_L5.
    for (int k = 0; k < 6; ++k) {
        const int left = k < 3 ? 24 : 256;
        const int top = 36 + 54 * (k % 3);
        const std::string n = std::to_string(k + 1);
        I_L[k] = new ClickLabel(TS_Language);
        I_L[k]->setObjectName(qs("I_L" + n));
        I_L[k]->setGeometry(left, top, picture_size, picture_size);
        I_L[k]->setAlignment(Qt::AlignCenter);
        L_L[k] = new ClickLabel(TS_Language);
        L_L[k]->setObjectName(qs("L_L" + n));
        L_L[k]->setGeometry(left + picture_size + 10, top + 16, slot_name_width, 18);
        // The name takes the focus for its slot, so a language is chosen by keyboard too.
        L_L[k]->setFocusPolicy(Qt::StrongFocus);
        // Picture and name share one handler, so a slot without a picture can still be chosen by
        // its name. LangClick counts from 1, hence k + 1.
        for (ClickLabel* target : {I_L[k], L_L[k]}) {
            target->setCursor(Qt::PointingHandCursor);
            target->on_click = [this, k] { LangClick(k + 1); };
        }
    }
    // Tab reads the slots as they stand: across, then down.
    for (int k : {0, 3, 1, 4, 2})
        QWidget::setTabOrder(L_L[k], L_L[k < 3 ? k + 3 : k - 2]);
    Btn_Prev = make_button(TS_Language, "Btn_Prev", 12, 200, 90, 24);
    Btn_Next = make_button(TS_Language, "Btn_Next", 385, 200, 90, 24);
    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->setObjectName("L_Page_Lang");
    L_Page_Lang->setGeometry(110, 204, 267, 18);
    L_Page_Lang->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // One handler serves both buttons; the captured pointer tells it which way to turn.
    for (QPushButton* b : {Btn_Prev, Btn_Next})
        connect(b, &QPushButton::clicked, this, [this, b] { Btn_NextClick(b); });
}

// The internet connection, the version check and the check by hand.
void TFSoftOptions::build_connection_page() {
    CB_En_Con = make_check_box(TS_Con_Options, "CB_En_Con", 16, 16);
    CB_Update = make_check_box(TS_Con_Options, "CB_Update", 36, 42);
    Btn_Check_Update = make_button(TS_Con_Options, "Btn_Check_Update", 16, 80, 220, 28);
    Btn_Check_Update->setIcon(deferred_icon(QStyle::SP_BrowserReload));
    connect(Btn_Check_Update, &QPushButton::clicked, this, [this] { Btn_Check_UpdateClick(); });
    LL_Check_Update = make_label(TS_Con_Options, "LL_Check_Update", 16, 120, body_text);
    // The label interprets markup, so show_check_result must escape each text it puts in.
    LL_Check_Update->setTextFormat(Qt::RichText);
    LL_Check_Update->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this off, QLabel emits linkActivated instead of opening the address itself, and the
    // link goes through services_.open_url.
    LL_Check_Update->setOpenExternalLinks(false);
    LL_Check_Update->hide();
    connect(LL_Check_Update, &QLabel::linkActivated, this, [this](const QString& link) {
        // Calling an empty std::function throws, so without an open_url a click on the link does
        // nothing.
        if (services_.open_url) services_.open_url(utf8(link));
    });
}

// The two table options.
void TFSoftOptions::build_settings_page() {
    CB_Soft_Set_Jump_Table = make_check_box(TS_Soft_Settings, "CB_Soft_Set_Jump_Table", 16, 16);
    CB_DoubleClick_Auto_Size = make_check_box(TS_Soft_Settings, "CB_DoubleClick_Auto_Size", 16, 42);
    // toggled fires for setChecked as well as for clicks, so the changes FormShow makes also pass
    // through Update_CheckBox.
    for (QCheckBox* box : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        connect(box, &QCheckBox::toggled, this, [this] { Update_CheckBox(); });
}

// Can be called again while the dialog is open. The last two calls rebuild the texts that depend
// on state, so the current page and the result of a version check stay on display in the new
// language.
void TFSoftOptions::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[300]));
    L_SW_Desc->setText(qs(t[301]));
    L_SW_Desc->adjustSize();
    PC_Options->setTabText(0, qs(t[302]));
    PC_Options->setTabText(1, qs(t[303]));
    PC_Options->setTabText(2, qs(t[319]));
    set_caption(Btn_Prev, qs(t[307]), {});
    set_caption(Btn_Next, qs(t[308]), {});
    CB_En_Con->setText(qs(t[309]));
    CB_Update->setText(qs(t[310]));
    CB_Soft_Set_Jump_Table->setText(qs(t[320]));
    CB_DoubleClick_Auto_Size->setText(qs(t[321]));
    // Texts differ in length between languages, and a box left at its old width would cut a longer
    // one.
    for (QCheckBox* box : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        box->adjustSize();
    set_caption(Btn_Check_Update, qs(t[311]), {});
    set_caption(Btn_OK, qs(t[312]), {});
    set_caption(Btn_Cancel, qs(t[313]), {});
    show_page_texts();
    show_check_result();
}

void TFSoftOptions::show_page_texts() {
    // A language chosen while the dialog is open renews these too: they keep showing the page
    // on display, not the first one.
    L_Sel_Lang->setText(qs(texts_[304] + choices_.Language_Name));
    L_Sel_Lang->adjustSize();
    L_Page_Lang->setText(qs(pager_.page_caption(texts_)));
}

void TFSoftOptions::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would throw away ticks not yet confirmed with OK.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFSoftOptions::FormShow() {
    // The pager needs its folders before Update_Lang_Page asks it for the current page.
    pager_.list(language_folders_);
    Update_Lang_Page();
    // Makes the answer of a check begun in an earlier showing stale: if that check took serial 1,
    // the counter now stands at 2 and its answer is dropped.
    ++check_serial_;
    check_shown_ = CheckShown::nothing;
    show_check_result();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(choices_.enable_internet);
    CB_Update->setChecked(choices_.enable_update);
    CB_Soft_Set_Jump_Table->setChecked(choices_.enable_jump_field_tables);
    CB_DoubleClick_Auto_Size->setChecked(choices_.Double_Click_Auto_Size);
    // setChecked emits toggled only when the state changes. If the ticks are the same as before,
    // this call alone brings the enabled states up to date, for instance after a check that was
    // still running.
    Update_CheckBox();
}

void TFSoftOptions::Update_Lang_Page() {
    const core::LanguagePage page = pager_.current();
    show_page_texts();
    Btn_Prev->setVisible(page.prev_visible);
    Btn_Next->setVisible(page.next_visible);
    // Slots beyond the end of the page are hidden: with four languages on it, k = 4 and k = 5
    // disappear.
    for (std::size_t k = 0; k < 6; ++k) {
        if (k >= page.languages.size()) {
            I_L[k]->hide();
            L_L[k]->hide();
            continue;
        }
        const core::LanguageSlot& slot = page.languages[k];
        const QString name = qs(slot.name);
        L_L[k]->setText(L_L[k]->fontMetrics().elidedText(name, Qt::ElideRight, slot_name_width));
        // The tooltip carries the full name, since the label may show a shortened one.
        L_L[k]->setToolTip(name);
        L_L[k]->show();
        // Read from the file each time: a picture replaced meanwhile shows at once. A file that
        // is no picture counts as none.
        QPixmap picture;
        if (slot.picture) picture.load(qs(core::utf8_from_path(*slot.picture)));
        // Pictures are only ever made smaller: 96 by 48 becomes 48 by 24, while 32 by 32 keeps its
        // size and is centred by the label.
        if (!picture.isNull() &&
            (picture.width() > picture_size || picture.height() > picture_size))
            picture = picture.scaled(picture_size, picture_size, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        I_L[k]->setPixmap(picture);
        I_L[k]->setVisible(!picture.isNull());
    }
}

void TFSoftOptions::Btn_NextClick(QPushButton* button) {
    if (button == Btn_Next) pager_.next();
    if (button == Btn_Prev) pager_.previous();
    Update_Lang_Page();
}

void TFSoftOptions::LangClick(int k) {
    const std::optional<std::string> name = pager_.language_in_slot(k);
    if (!name) return;
    const core::TextTable& t = texts_;
    if (!services_.prompter ||
        !services_.prompter->ask(t[316] + choices_.Language_Name + t[317] + *name + t[318]))
        return;
    if (try_language_ && !try_language_(*name)) return;
    choices_.Language_Name = *name;
    show_page_texts();
}

// Must run after a change to either connection box or to check_shown_, because the state of the
// check button depends on all three.
void TFSoftOptions::Update_CheckBox() {
    CB_Update->setEnabled(core::update_box_enabled(CB_En_Con->isChecked()));
    Btn_Check_Update->setEnabled(core::check_button_enabled(
        CB_En_Con->isChecked(), CB_Update->isChecked(), check_shown_ == CheckShown::running));
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    // The new number outdates any check still under way, so only the latest one can write its
    // result.
    const int serial = ++check_serial_;
    // The running state is set before the check starts; an answer that came back within the call
    // would otherwise be overwritten by it.
    check_shown_ = CheckShown::running;
    Update_CheckBox();
    show_check_result();
    // The answer may come after the dialog has closed, or the program has ended.
    const QPointer<TFSoftOptions> self(this);
    const auto done = [self, serial](bool newer) {
        // The QPointer becomes null when the dialog is destroyed, so it is tested before the
        // serial is read through it.
        if (!self || self->check_serial_ != serial) return;
        self->check_shown_ = newer ? CheckShown::newer : CheckShown::none;
        self->Update_CheckBox();
        self->show_check_result();
    };
    // With no version check service the callback is run directly, and the dialog reports that
    // there is nothing newer.
    if (services_.version_check)
        services_.version_check->Check_Version(done);
    else
        done(false);
}

// Turns check_shown_ into what the label shows. Only the state nothing leaves early with the label
// hidden; the other three set a text and fall through to the resizing and showing at the end.
void TFSoftOptions::show_check_result() {
    const core::TextTable& t = texts_;
    switch (check_shown_) {
    case CheckShown::nothing:
        LL_Check_Update->hide();
        return;
    case CheckShown::running:
        LL_Check_Update->setText(qs(t[checking_text]).toHtmlEscaped());
        break;
    case CheckShown::newer: {
        const QString link = qs(core::WebLinks{services_.web_host}.download_page());
        // Address and caption are both escaped because they stand inside markup: an & in the
        // address has to be written as &amp; to reach the link intact.
        LL_Check_Update->setText("<a href=\"" + link.toHtmlEscaped() + "\">" +
                                 qs(t[314]).toHtmlEscaped() + "</a>");
        break;
    }
    case CheckShown::none:
        LL_Check_Update->setText(qs(t[315]).toHtmlEscaped());
        break;
    }
    LL_Check_Update->adjustSize();
    LL_Check_Update->show();
}

// The language is not copied here, as LangClick has already stored it. Cancel skips this method,
// so the four flags in choices_ then keep their values.
void TFSoftOptions::Btn_OKClick() {
    choices_.enable_internet = CB_En_Con->isChecked();
    // A disabled box keeps its tick, and the tick counts.
    choices_.enable_update = CB_Update->isChecked();
    choices_.enable_jump_field_tables = CB_Soft_Set_Jump_Table->isChecked();
    choices_.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
    // Closes the dialog only after the choices are complete, so a caller that reads choices() on
    // acceptance gets the new values.
    accept();
}

} // namespace corvane::ui
