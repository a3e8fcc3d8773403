// Every window in each shipped language, drawn by each style the program meets (Fusion, the
// default on Linux, and the Windows style): each caption fits its control and stays inside its
// window without running into a neighbour, and each column header fits its column. With
// CORVANE_SHOT_DIR set, every window is also saved there as <style>-<language>-<window>.png,
// for a person to look at (run it under xvfb-run with QT_QPA_PLATFORM=xcb to see what a
// desktop shows).

#include "shell_fixture.h"

#include "core/common/path_util.h"
#include "core/text/language_file.h"
#include "ui/common/category_panel.h"
#include "ui/common/style.h"
#include "ui/commsettings/pargen_window.h"
#include "ui/mqtt/topic_template.h"
#include "ui/shell/about.h"
#include "ui/shell/soft_options.h"
#include "ui/update/boot.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// The width a push button's caption needs, as the button's own size hint measures it: icon and
// text, and around them what the style asks (its frame, margins and default-button frame).
// The least width some styles give any button with a caption (75 px, 80 px) is left out: it
// is no room the caption needs.
int button_needed_width(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    const bool icon = !button->icon().isNull();
    const int height = std::max(text.height(), icon ? option.iconSize.height() : 0);
    const int wide = 1000; // past every least width
    const QSize around = button->style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                                           QSize(wide, height), button);
    return (icon ? option.iconSize.width() + 4 : 0) + text.width() + around.width() - wide;
}

// The width a caption needs.
int needed_width(QWidget* w) {
    if (auto* button = qobject_cast<QPushButton*>(w)) return button_needed_width(button);
    return w->sizeHint().width();
}

// The column headers of one window's tables that do not fit, one line each.
std::vector<std::string> unfit_headers(QWidget* window, const std::string& name) {
    std::vector<std::string> out;
    for (QTableView* table : window->findChildren<QTableView*>()) {
        QHeaderView* header = table->horizontalHeader();
        if (!table->isVisibleTo(window) || !header->isVisibleTo(window)) continue;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const int need = ui::header_text_width(header, section);
            if (need <= header->sectionSize(section)) continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            out.push_back(name + " " + table->objectName().toStdString() + " column \"" +
                          text.toStdString() + "\": needs " + std::to_string(need) + " px, has " +
                          std::to_string(header->sectionSize(section)));
        }
    }
    return out;
}

bool is_caption(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return !label->text().isEmpty() && !label->wordWrap() && label->pixmap().isNull();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return !button->text().isEmpty();
    return false;
}

QString caption_of(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    return qobject_cast<QAbstractButton*>(w)->text();
}

// The captions of one window that do not fit, one line each.
std::vector<std::string> unfit_captions(QWidget* window, const std::string& name) {
    std::vector<std::string> out;
    const auto report = [&](QWidget* w, const std::string& why) {
        out.push_back(name + " " + w->objectName().toStdString() + " \"" +
                      caption_of(w).toStdString() + "\": " + why);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !is_caption(w)) continue;
        // A label of a text from outside (a path) is cut on purpose and carries its whole text
        // as tooltip; a button's caption is a translation, which must fit whole. A button cut
        // by set_caption ends with "…" and has its whole caption first in the hint.
        const QString shown = caption_of(w);
        if (qobject_cast<QLabel*>(w) && shown.contains(QChar(0x2026)) && !w->toolTip().isEmpty())
            continue;
        if (qobject_cast<QPushButton*>(w) && shown.endsWith(QChar(0x2026)) &&
            w->toolTip().startsWith(shown.chopped(1)) && !w->toolTip().startsWith(shown)) {
            report(w, "cut with \u2026");
            continue;
        }
        const int need = needed_width(w);
        if (need > w->width() && !qobject_cast<QLabel*>(w)) {
            report(w, "needs " + std::to_string(need) + " px, has " + std::to_string(w->width()));
            continue;
        }
        // A label draws past its own width only when it is too narrow; look at where its text
        // ends instead, against the window's edge and the controls beside it.
        const QRect text_rect(w->pos(), QSize(std::max(need, w->width()), w->height()));
        QWidget* parent = w->parentWidget();
        if (text_rect.right() >= parent->width() &&
            !qobject_cast<QScrollArea*>(parent->parentWidget()) && parent->width() > 0) {
            report(w, "ends at " + std::to_string(text_rect.right()) + " px, past the edge at " +
                          std::to_string(parent->width()));
            continue;
        }
        if (qobject_cast<QLabel*>(w) && need > w->width()) {
            report(w, "needs " + std::to_string(need) + " px, has " + std::to_string(w->width()));
            continue;
        }
        for (QObject* o : parent->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == w || !other->isVisibleTo(window)) continue;
            const QRect g = other->geometry();
            // A frame or panel drawn behind the caption holds it; that is no overlap.
            if (g.contains(w->geometry()) || w->geometry().contains(g)) continue;
            if (text_rect.intersects(g) && !w->geometry().intersects(g)) {
                report(w, "runs into " + other->objectName().toStdString());
                break;
            }
        }
    }
    return out;
}

// The style is the test's parameter; each window is made with it.
class LanguageFit : public test::ShellTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string shots;
    std::string style_name = GetParam();
    QString style_before;

    void SetUp() override {
        fs::create_directories(app / "LANGUAGE");
        for (const auto& entry : fs::directory_iterator(CORVANE_LANGUAGE_DIR))
            fs::copy_file(entry.path(), app / "LANGUAGE" / entry.path().filename());
        if (const char* dir = std::getenv("CORVANE_SHOT_DIR")) shots = dir;
        style_before = QApplication::style()->name();
        QStyle* style = QStyleFactory::create(QString::fromStdString(style_name));
        ASSERT_NE(style, nullptr) << style_name;
        QApplication::setStyle(style);
        start();
    }
    void TearDown() override {
        main.reset();
        QApplication::setStyle(style_before);
    }

    // The window as shown, and each page of a page control in it.
    std::vector<std::string> check(QWidget* window, const std::string& language,
                                   const std::string& name) {
        window->show();
        QApplication::processEvents();
        std::vector<std::string> out;
        const auto look = [&](const std::string& shown) {
            for (auto* lines : {&unfit_captions, &unfit_headers})
                for (std::string& line : (*lines)(window, language + " " + shown))
                    out.push_back(std::move(line));
            if (!shots.empty())
                window->grab().save(QString::fromStdString(shots + "/" + style_name + "-" +
                                                           language + "-" + shown + ".png"));
        };
        QTabWidget* tabs = nullptr;
        for (QTabWidget* t : window->findChildren<QTabWidget*>())
            if (t->window() == window) tabs = t;
        if (!tabs) {
            look(name);
            return out;
        }
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            look(name + std::to_string(page + 1));
        }
        tabs->setCurrentIndex(0);
        return out;
    }
};

} // namespace

TEST_P(LanguageFit, EveryCaptionFitsInEveryShippedLanguage) {
    core::activate_project(main->state(), "Fit");
    ASSERT_TRUE(core::create_project(main->state().Path_Projects, "Fit"));
    core::activate_project(main->state(), "Fit");
    std::vector<std::string> unfit;
    for (const char* language : {"English", "Italiano", "Deutsch"}) {
        std::string name = language;
        core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
        ASSERT_EQ(name, language);
        main->Change_Language();
        const auto add = [&](QWidget* window, const std::string& window_name) {
            ASSERT_NE(window, nullptr) << window_name;
            for (std::string& line : check(window, language, window_name))
                unfit.push_back(std::move(line));
            window->hide();
        };
        add(main.get(), "main");
        for (QWidget* w : main->findChildren<QDialog*>()) {
            const std::string cls = w->metaObject()->className();
            if (auto* pargen = dynamic_cast<ui::TFParGen*>(w)) {
                // Every panel open, so every row the current choices show is looked at.
                pargen->show();
                for (int p = 0; p < 6; ++p)
                    pargen->panel(p)->set_expanded(true);
                pargen->Move_GroupBoxs();
                pargen->group()->widget()->resize(pargen->group()->widget()->sizeHint());
                if (!shots.empty())
                    pargen->group()->widget()->grab().save(QString::fromStdString(
                        shots + "/" + style_name + "-" + language + "-FParGen-all.png"));
            }
            if (auto* options = dynamic_cast<ui::TFSoftOptions*>(w)) {
                options->set_choices(main->shell().options());
                add(options, "options");
                continue;
            }
            add(w, w->objectName().isEmpty() ? cls : w->objectName().toStdString());
        }
    }
    std::string report;
    for (const std::string& line : unfit)
        report += "\n  " + line;
    EXPECT_TRUE(report.empty()) << style_name << ":" << report;
}

// Fusion is what Linux draws with; the Windows style has wider frames and margins.
INSTANTIATE_TEST_SUITE_P(Styles, LanguageFit, ::testing::Values("Fusion", "Windows"),
                         [](const auto& param_info) { return std::string(param_info.param); });

// The captions are laid out for Verdana's widths: what is drawn must be Verdana or the sans face
// that stands in for it, never the first face a system falls back to (a serif one under Wine).
TEST(HouseFont, IsVerdanaOrItsStandIn) {
    const QFont font = ui::house_font();
    const QString drawn = QFontInfo(font).family();
    EXPECT_TRUE(font.families().contains(drawn)) << drawn.toStdString();
    EXPECT_EQ(QFontInfo(font).pointSize(), 8);
}
