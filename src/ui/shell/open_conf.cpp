#include "ui/shell/open_conf.h"

#include "core/archive/project_archive.h"
#include "core/common/path_util.h"
#include "core/common/product.h"
#include "core/common/prompter.h"
#include "core/common/text_table.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include <chrono>

namespace corvane::ui {

namespace {
constexpr int button_width = 85;
constexpr int margin = 16;

// A failure of the archive's own steps under the text of the operation; the project name rules
// keep their own texts.
core::Failure under(core::Failure failure, int text) {
    if (failure.text == core::Failure::no_text) failure.text = text;
    return failure;
}

} // namespace

FileNameDialogs FileNameDialogs::system() {
    FileNameDialogs d;
    d.save = [](QWidget* parent, const QString& title, const QString& suggested,
                const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, suggested, filter);
    };
    d.open = [](QWidget* parent, const QString& title, const QString& suggested,
                const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, suggested, filter);
    };
    return d;
}

TFOpenConf::TFOpenConf(const core::TextTable& texts, ListProjects list_projects,
                       core::Prompter& prompter, const std::filesystem::path& Path_Projects,
                       QWidget* parent)
    : QDialog(parent), texts_(texts), list_projects_(std::move(list_projects)), prompter_(prompter),
      Path_Projects_(Path_Projects) {
    setObjectName("FOpenConf");
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", margin, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", margin, 42, header_grey, 0, true);
    Label1 = make_label(this, "Label1", margin, 72, body_text);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    Btn_Export = new QPushButton(this);
    Btn_Export->setObjectName("Btn_Export");
    Btn_Import = new QPushButton(this);
    Btn_Import->setObjectName("Btn_Import");
    connect(Btn_Export, &QPushButton::clicked, this, [this] { Btn_ExportClick(); });
    connect(Btn_Import, &QPushButton::clicked, this, [this] { Btn_ImportClick(); });
    // Enter in the list opens the selected project.
    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < SL_.size())
            Name_Conf_ = SL_[static_cast<std::size_t>(row)];
    });
    // A double click opens the project at once, as installers expect from a list of files.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    resize(377, 351);
    setMinimumSize(260, 200);
    Set_Lang();
}

void TFOpenConf::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[200]));
    L_SW_Desc->setText(qs(t[201]));
    L_SW_Desc->adjustSize();
    Label1->setText(qs(t[202]));
    Label1->adjustSize();
    ListBox1->setToolTip(qs(t[205]));
    set_caption(Btn_OK, qs(t[203]), qs(t[206]));
    set_caption(Btn_Cancel, qs(t[204]), qs(t[207]));
    set_caption(Btn_Export, qs(t[960]), qs(t[961]));
    set_caption(Btn_Import, qs(t[962]), qs(t[963]));
}

void TFOpenConf::resizeEvent(QResizeEvent* event) {
    // The list grows with the window; the buttons keep to the right edge.
    const int buttons_left = width() - margin - button_width;
    ListBox1->setGeometry(margin, 90, buttons_left - 2 * margin, height() - 90 - margin);
    Btn_OK->setGeometry(buttons_left, 90, button_width, 28);
    Btn_Cancel->setGeometry(buttons_left, 126, button_width, 28);
    Btn_Export->setGeometry(buttons_left, 174, button_width, 28);
    Btn_Import->setGeometry(buttons_left, 210, button_width, 28);
    QDialog::resizeEvent(event);
}

void TFOpenConf::showEvent(QShowEvent* event) {
    list({});
    QDialog::showEvent(event);
}

void TFOpenConf::list(const std::string& select) {
    core::Shell::ProjectList list = list_projects_ ? list_projects_() : core::Shell::ProjectList{};
    SL_ = std::move(list.names);
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const std::string& name : SL_)
        ListBox1->addItem(qs(name));
    int found = list.selected;
    if (!select.empty())
        for (std::size_t i = 0; i < SL_.size(); ++i)
            if (SL_[i] == select) found = static_cast<int>(i);
    if (found >= 0 && static_cast<std::size_t>(found) < SL_.size()) {
        ListBox1->setCurrentRow(found);
        Name_Conf_ = SL_[static_cast<std::size_t>(found)];
    }
}

void TFOpenConf::Btn_ExportClick() {
    const int row = ListBox1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= SL_.size()) {
        prompter_.error(texts_[967]);
        return;
    }
    const std::string& name = SL_[static_cast<std::size_t>(row)];
    const QString suggested = QDir::home().filePath(qs(name + core::archive::file_extension));
    const QString file = file_dialogs_.save(this, qs(texts_[964]), suggested, qs(texts_[966]));
    if (file.isEmpty()) return;
    core::archive::ExportOptions options;
    options.without_secrets = prompter_.ask(texts_[968]);
    const core::WriteResult written = core::archive::export_project(
        Path_Projects_ / core::path_from_utf8(name), name, core::path_from_utf8(file.toStdString()),
        options, std::chrono::system_clock::now());
    if (!written) core::show_error(prompter_, texts_, under(written.failure(), 969));
}

void TFOpenConf::Btn_ImportClick() {
    const QString file =
        file_dialogs_.open(this, qs(texts_[965]), QDir::homePath(), qs(texts_[966]));
    if (file.isEmpty()) return;
    const core::Result<core::archive::CheckedArchive> checked =
        core::archive::check_archive_file(core::path_from_utf8(file.toStdString()));
    if (!checked) {
        core::show_error(prompter_, texts_, under(checked.failure(), 970));
        return;
    }
    const std::string& name = checked->project_name;
    const core::Result<std::optional<std::string>> existing =
        core::archive::existing_project(Path_Projects_, name);
    if (!existing) {
        core::show_error(prompter_, texts_, under(existing.failure(), 970));
        return;
    }
    if (*existing && !prompter_.ask_default_no(core::fill_marks(texts_[971], {**existing}))) return;
    const core::Result<std::filesystem::path> imported =
        core::archive::import_project(Path_Projects_, name, *checked, existing->has_value());
    if (!imported) {
        core::show_error(prompter_, texts_, under(imported.failure(), 970));
        return;
    }
    list(name);
}

} // namespace corvane::ui
