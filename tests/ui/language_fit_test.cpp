// Every window in each shipped language: each caption fits its control and stays inside its
// window without running into a neighbour. With CORVANE_SHOT_DIR set, every window is also
// saved there as <language>-<window>.png, for a person to look at (run it under xvfb-run with
// QT_QPA_PLATFORM=xcb to see what a desktop shows).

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
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// The width a caption needs. A push button's size hint adds the style's generous margins; what
// matters is whether its icon and text fit inside its frame.
int needed_width(QWidget* w) {
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return icon + button->fontMetrics().horizontalAdvance(button->text()) + 4;
    }
    return w->sizeHint().width();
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
        // A caption elided on purpose carries its whole text as tooltip.
        if (caption_of(w).contains(QChar(0x2026)) && !w->toolTip().isEmpty()) continue;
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

class LanguageFit : public test::ShellTest {
protected:
    std::string shots;

    void SetUp() override {
        fs::create_directories(app / "LANGUAGE");
        for (const auto& entry : fs::directory_iterator(CORVANE_LANGUAGE_DIR))
            fs::copy_file(entry.path(), app / "LANGUAGE" / entry.path().filename());
        if (const char* dir = std::getenv("CORVANE_SHOT_DIR")) shots = dir;
        start();
    }

    std::vector<std::string> check(QWidget* window, const std::string& language,
                                   const std::string& name) {
        window->show();
        QApplication::processEvents();
        std::vector<std::string> out = unfit_captions(window, language + " " + name);
        if (!shots.empty())
            window->grab().save(
                QString::fromStdString(shots + "/" + language + "-" + name + ".png"));
        return out;
    }
};

} // namespace

TEST_F(LanguageFit, EveryCaptionFitsInEveryShippedLanguage) {
    core::activate_project(main->state(), "Fit");
    ASSERT_TRUE(core::create_project(main->state().Path_Projects, "Fit"));
    core::activate_project(main->state(), "Fit");
    std::vector<std::string> unfit;
    for (const char* language : {"English", "Italiano", "Deutsch"}) {
        std::string name = language;
        core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
        ASSERT_EQ(name, language);
        main->Change_Language();
        const auto add = [&](QWidget* window, const char* window_name) {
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
                    pargen->group()->widget()->grab().save(
                        QString::fromStdString(shots + "/" + language + "-FParGen-all.png"));
            }
            if (auto* options = dynamic_cast<ui::TFSoftOptions*>(w)) {
                options->set_choices(main->shell().options());
                auto* tabs = options->findChild<QTabWidget*>();
                for (int page = 0; tabs && page < tabs->count(); ++page) {
                    options->show();
                    tabs->setCurrentIndex(page);
                    for (std::string& line :
                         check(options, language, "options" + std::to_string(page + 1)))
                        unfit.push_back(std::move(line));
                }
                options->hide();
                continue;
            }
            add(w, w->objectName().isEmpty() ? cls.c_str() : w->objectName().toUtf8().constData());
        }
    }
    std::string report;
    for (const std::string& line : unfit)
        report += "\n  " + line;
    EXPECT_TRUE(unfit.empty()) << report;
}

// The captions are laid out for Verdana's widths: what is drawn must be Verdana or the sans face
// that stands in for it, never the first face a system falls back to (a serif one under Wine).
TEST(HouseFont, IsVerdanaOrItsStandIn) {
    const QFont font = ui::house_font();
    const QString drawn = QFontInfo(font).family();
    EXPECT_TRUE(font.families().contains(drawn)) << drawn.toStdString();
    EXPECT_EQ(QFontInfo(font).pointSize(), 8);
}
