#include "shell_fixture.h"

#include "core/common/file_io.h"
#include "core/shell/settings.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// A missing widget is reported under its name, but the null is still returned, so the report comes
// before the caller uses the pointer.
template <class W = QWidget> W* child(QDialog* d, const char* name) {
    W* w = d->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString text_of(QDialog* d, const char* name) {
    return child<QLabel>(d, name)->text();
}
// isHidden() looks at the widget's own state only. isVisible() would also be false for a widget on
// a tab page that is not in front.
bool shown(QDialog* d, const char* name) {
    return !child(d, name)->isHidden();
}
// Builds the name of a numbered widget: "L_L" and 3 give "L_L3". The numbers begin at 1.
std::string slot(const char* kind, int k) {
    return kind + std::to_string(k);
}

class SoftOptionsTest : public ShellTest {
protected:
    // Matches the portable layout, so these tests leave folders unset.
    fs::path languages() const { return app / "LANGUAGE"; }

    // One entry is enough for a file to count as a language. The name shown in the dialog is the
    // file name without .lng.
    void add_languages(std::initializer_list<const char*> names) {
        fs::create_directories(languages());
        for (const char* name : names)
            write_text(languages() / (std::string(name) + ".lng"), "STR0 = x");
    }

    // The edge length doubles as a mark by which a test can tell one picture from another. A
    // failed save ends only this helper, not the test that called it.
    void add_picture(const char* file, int size) {
        fs::create_directories(languages());
        QImage image(size, size, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString((languages() / file).string()), "BMP"));
    }

    // Opens the options, runs act on the dialog and leaves it with the button act names.
    void with_options(std::function<const char*(QDialog*)> act) {
        // Shows that the dialog really opened; without it, expectations inside act that never ran
        // would pass unnoticed.
        bool ran = false;
        when_modal([&ran, act = std::move(act)](QDialog* d) {
            ran = true;
            EXPECT_EQ(d->objectName(), "FSoftOptions");
            const char* leave = act(d);
            // The dialog is closed here and nowhere else, so act must return the name of an
            // existing button and leave the dialog open.
            d->findChild<QPushButton*>(leave)->click();
        });
        // Returns after the dialog has closed, which keeps the reference to ran valid and lets
        // tests check results right after with_options().
        click("Btn_Opz");
        EXPECT_TRUE(ran);
    }

    // Call it before start(). It replaces the whole settings file, so everything but these two
    // flags falls back to its default.
    void enable_both_flags() {
        write_text(app / "Corvane.xml",
                   "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                   "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
    }
};

TEST_F(SoftOptionsTest, SevenLanguagesFillTwoPages) {
    // Given out of order and in mixed case to test the sorting. Ignoring case, golf comes last and
    // moves to page 2; by character codes, bravo would follow Foxtrot.
    add_languages({"golf", "Alpha", "bravo", "Charlie", "delta", "Echo", "Foxtrot"});
    add_picture("bravo.bmp", 48);
    // The two sizes, 48 and 16, show below which file each label took its picture from.
    add_picture("DefaultFlag.bmp", 16);
    start();
    with_options([](QDialog* d) {
        EXPECT_EQ(d->size(), QSize(509, 373));
        EXPECT_EQ(d->windowTitle(), "Software Options");
        EXPECT_EQ(child<QTabWidget>(d, "PC_Options")->currentWidget()->objectName(), "TS_Language");
        // English is in use although the folder has no file for it.
        EXPECT_EQ(text_of(d, "L_Sel_Lang"), "Selected Language : English");
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 1 / 2");
        EXPECT_FALSE(shown(d, "Btn_Prev"));
        EXPECT_TRUE(shown(d, "Btn_Next"));
        const QStringList names = {"Alpha", "bravo", "Charlie", "delta", "Echo", "Foxtrot"};
        for (int k = 1; k <= 6; ++k) {
            // Labels count from 1 and the list from 0, so label k shows names[k - 1].
            EXPECT_EQ(text_of(d, slot("L_L", k).c_str()), names[k - 1]);
            EXPECT_TRUE(shown(d, slot("I_L", k).c_str()));
        }
        // bravo has its own picture, the others the default one.
        EXPECT_EQ(child<QLabel>(d, "I_L2")->pixmap().size(), QSize(48, 48));
        EXPECT_EQ(child<QLabel>(d, "I_L1")->pixmap().size(), QSize(16, 16));

        auto* next = child<QPushButton>(d, "Btn_Next");
        next->click();
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 2 / 2");
        EXPECT_EQ(text_of(d, "L_L1"), "golf");
        // Seven languages leave one for the second page; the other five labels must not keep the
        // names of page 1.
        for (int k = 2; k <= 6; ++k) {
            EXPECT_FALSE(shown(d, slot("L_L", k).c_str()));
            EXPECT_FALSE(shown(d, slot("I_L", k).c_str()));
        }
        EXPECT_TRUE(shown(d, "Btn_Prev"));
        EXPECT_FALSE(shown(d, "Btn_Next"));
        // click() works on a hidden button too, so the page number itself has to stop at the last
        // page.
        next->click();
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 2 / 2");
        child<QPushButton>(d, "Btn_Prev")->click();
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 1 / 2");
        EXPECT_EQ(text_of(d, "L_L1"), "Alpha");
        return "Btn_Cancel";
    });
}

TEST_F(SoftOptionsTest, SixLanguagesFillOnePageWithoutPictures) {
    // Six is the limit of one page: a seventh label is not needed, and no empty second page may
    // appear.
    add_languages({"A", "B", "C", "D", "E", "F"});
    start();
    with_options([](QDialog* d) {
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 1 / 1");
        EXPECT_FALSE(shown(d, "Btn_Prev"));
        EXPECT_FALSE(shown(d, "Btn_Next"));
        for (int k = 1; k <= 6; ++k) {
            EXPECT_TRUE(shown(d, slot("L_L", k).c_str()));
            // There is neither a picture for each language nor a default one, so only the names
            // are shown.
            EXPECT_FALSE(shown(d, slot("I_L", k).c_str()));
        }
        return "Btn_Cancel";
    });
}

TEST_F(SoftOptionsTest, NoLanguageFiles) {
    start();
    with_options([this](QDialog* d) {
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 1 / 0");
        for (int k = 1; k <= 6; ++k)
            EXPECT_FALSE(shown(d, slot("L_L", k).c_str()));
        EXPECT_TRUE(shown(d, "Btn_Next"));
        child<QPushButton>(d, "Btn_Next")->click();
        EXPECT_EQ(text_of(d, "L_Page_Lang"), "Page 1 / 0");
        QTest::mouseClick(child(d, "L_L1"), Qt::LeftButton);
        EXPECT_TRUE(prompter.shown.empty());
        return "Btn_OK";
    });
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Language_Name, "English");
}

TEST_F(SoftOptionsTest, ChosenLanguageIsStoredOnlyOnOk) {
    add_languages({"Italiano"});
    write_text(languages() / "Deutsch.lng", "STR15 = Neue Konfiguration\nSTR302 = Sprache\nSTR304 "
                                            "= \xC2\xB6Gew\xC3\xA4hlte Sprache : \xC2\xB6\n");
    add_picture("DefaultFlag.bmp", 16);
    start();

    // No, then Yes on the picture: every window takes the texts at once, this one included.
    prompter.answers = {false, true};
    with_options([this](QDialog* d) {
        QTest::mouseClick(child(d, "L_L1"), Qt::LeftButton);
        EXPECT_EQ(main->button("Btn_New")->text(), "New Configuration");
        QTest::mouseClick(child(d, "I_L1"), Qt::LeftButton);
        EXPECT_EQ(main->button("Btn_New")->text(), "Neue Konfiguration");
        EXPECT_EQ(child<QTabWidget>(d, "PC_Options")->tabText(0), "Sprache");
        EXPECT_EQ(text_of(d, "L_Sel_Lang"), "Gew\xC3\xA4hlte Sprache : Deutsch");
        EXPECT_EQ(text_of(d, "L_L2"), "Italiano");
        return "Btn_Cancel";
    });
    const ScriptedPrompter::Shown question{
        'Q', "Do you want to change the Language from English to Deutsch?"};
    EXPECT_EQ(prompter.shown, (std::vector{question, question}));
    // Cancel: the texts stay for this run, the stored language does not change.
    EXPECT_EQ(main->state().Language_Name, "English");
    EXPECT_EQ(main->button("Btn_New")->text(), "Neue Konfiguration");
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Language_Name, "English");

    // The next start is in English; choosing again and OK stores the language at once.
    start();
    EXPECT_EQ(main->button("Btn_New")->text(), "New Configuration");
    prompter.answers = {true};
    with_options([](QDialog* d) {
        QTest::mouseClick(child(d, "L_L1"), Qt::LeftButton);
        return "Btn_OK";
    });
    EXPECT_EQ(main->state().Language_Name, "Deutsch");
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Language_Name, "Deutsch");
}

// The Yes and No of a question come from the toolkit, in the language chosen, at start and on
// a change, without a restart.
TEST_F(SoftOptionsTest, TheToolkitsOwnWordsFollowTheLanguage) {
    // Builds a new box on each call, because the buttons get their texts when they are created.
    // The box is never shown, and the & in a text marks its shortcut key.
    const auto yes_no = [] {
        QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text() + "/" + box.button(QMessageBox::No)->text();
    };
    add_languages({"Italiano", "Deutsch"});
    write_text(app / "Corvane.xml",
               "<Conf_Settings><lastlang><language>Italiano</language></lastlang>"
               "</Conf_Settings>");
    start();
    ASSERT_EQ(main->state().Language_Name, "Italiano");
    // C3 AC is i-grave in UTF-8, as in the Italian word for yes.
    EXPECT_EQ(yes_no(), QString::fromUtf8("&S\xC3\xAC/&No"));

    prompter.answers = {true};
    with_options([](QDialog* d) {
        QTest::mouseClick(child(d, "L_L1"), Qt::LeftButton); // Deutsch, the first in order
        return "Btn_OK";
    });
    ASSERT_EQ(main->state().Language_Name, "Deutsch");
    EXPECT_EQ(yes_no(), "&Ja/&Nein");
    main->close();
    // Closing only hides the window; its destruction is what takes the translation away.
    main.reset();
    EXPECT_EQ(yes_no(), "&Yes/&No") << "the translation goes with the window that installed it";
}

// A language file too large to read is said, and the language in use stays, its name too.
TEST_F(SoftOptionsTest, AnUnreadableLanguageFileKeepsTheLanguageInUse) {
    add_languages({"Italiano"});
    // Replaces the one-line file just made with a text that can be recognised on a button.
    write_text(languages() / "Italiano.lng", "STR15 = Nuova configurazione\n");
    // The size limit of the text reader is passed in so that the file is one it refuses to load.
    make_special_file(SpecialFile::oversized, languages() / "Deutsch.lng",
                      core::max_text_file_size);
    write_text(app / "Corvane.xml", "<Conf_Settings><lastlang><language>Italiano</language>"
                                    "</lastlang></Conf_Settings>");
    start();
    // The user agrees to the change, so the refusal can only come from reading the file.
    prompter.answers = {true};
    with_options([this](QDialog* d) {
        QTest::mouseClick(child(d, "L_L1"), Qt::LeftButton); // Deutsch
        // Text 304 is taken from the table, since Italiano.lng does not define it; what matters is
        // the name after it.
        EXPECT_EQ(text_of(d, "L_Sel_Lang").toStdString(),
                  main->state().Text_Table[304] + "Italiano");
        return "Btn_OK";
    });
    // The first message is the question and the second the error.
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].kind, 'E');
    EXPECT_TRUE(prompter.shown[1].text.starts_with(
        "The language file cannot be read, so the language stays as it was: "))
        << prompter.shown[1].text;
    EXPECT_EQ(main->button("Btn_New")->text(), "Nuova configurazione");
    EXPECT_EQ(main->state().Language_Name, "Italiano");

    // Remembered at the next start, the unreadable file counts as missing: English, by name.
    main->close();
    // Written after close(), which would otherwise overwrite it with its own settings.
    write_text(app / "Corvane.xml", "<Conf_Settings><lastlang><language>Deutsch</language>"
                                    "</lastlang></Conf_Settings>");
    start();
    EXPECT_EQ(main->state().Language_Name, "English");
}

TEST_F(SoftOptionsTest, CheckBoxesAndTheTimer) {
    start();
    with_options([](QDialog* d) {
        auto* internet = child<QCheckBox>(d, "CB_En_Con");
        auto* update = child<QCheckBox>(d, "CB_Update");
        auto* check = child<QPushButton>(d, "Btn_Check_Update");
        EXPECT_FALSE(internet->isChecked());
        EXPECT_FALSE(update->isChecked());
        // All four combinations: the update box can be used when internet is on, the button only
        // when both are ticked. For {false, true} both are disabled although update is ticked.
        const bool cases[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
        for (const auto& [on_internet, on_update] : cases) {
            internet->setChecked(on_internet);
            update->setChecked(on_update);
            EXPECT_EQ(update->isEnabled(), on_internet) << on_internet << on_update;
            EXPECT_EQ(check->isEnabled(), on_internet && on_update) << on_internet << on_update;
        }
        // The tick of a disabled box still counts.
        internet->setChecked(false);
        // The loop ended with both boxes ticked and internet was then cleared, so OK stores
        // internet off and update on.
        child<QCheckBox>(d, "CB_DoubleClick_Auto_Size")->setChecked(true);
        return "Btn_OK";
    });
    core::Settings saved = core::read_settings(app / "Corvane.xml");
    EXPECT_FALSE(saved.enable_internet);
    EXPECT_TRUE(saved.enable_update);
    // This box was not touched and must not be carried along by the others.
    EXPECT_FALSE(saved.enable_jump_field_tables);
    EXPECT_TRUE(saved.Double_Click_Auto_Size);
    // The stored update flag alone does not start the timer.
    EXPECT_FALSE(main->Timer_Update().enabled());

    with_options([](QDialog* d) {
        EXPECT_FALSE(child<QCheckBox>(d, "CB_Update")->isEnabled());
        // The tick comes back from the stored settings although the box is disabled.
        EXPECT_TRUE(child<QCheckBox>(d, "CB_Update")->isChecked());
        child<QCheckBox>(d, "CB_En_Con")->setChecked(true);
        // Ticking internet is enough to have both flags set, as update kept its tick.
        child<QCheckBox>(d, "CB_Soft_Set_Jump_Table")->setChecked(true);
        return "Btn_OK";
    });
    saved = core::read_settings(app / "Corvane.xml");
    EXPECT_TRUE(saved.enable_internet && saved.enable_update && saved.enable_jump_field_tables);
    // OK applies the flags to the running timer without a restart.
    EXPECT_TRUE(main->Timer_Update().enabled());
    EXPECT_TRUE(main->findChild<QTimer*>("Timer_Update")->isActive());

    // Cancel keeps the stored choices.
    with_options([](QDialog* d) {
        child<QCheckBox>(d, "CB_En_Con")->setChecked(false);
        return "Btn_Cancel";
    });
    // After Cancel the choice in memory is unchanged as well, and the timer goes on.
    EXPECT_TRUE(main->state().enable_internet);
    EXPECT_TRUE(main->Timer_Update().enabled());
}

TEST_F(SoftOptionsTest, CheckByHandShowsProgressThenTheResult) {
    // Without both flags the button for the check would be disabled and its click would do
    // nothing.
    enable_both_flags();
    start();
    // Holding the answer back gives the test the moment in which the check is still running.
    version_check.defer = true;
    with_options([this](QDialog* d) {
        auto* check = child<QPushButton>(d, "Btn_Check_Update");
        auto* result = child<QLabel>(d, "LL_Check_Update");
        EXPECT_FALSE(shown(d, "LL_Check_Update"));
        check->click();
        // Disabled while the check runs, so a second one cannot be started on top of it.
        EXPECT_FALSE(check->isEnabled());
        EXPECT_EQ(result->text(), "Checking for updates...");
        EXPECT_TRUE(shown(d, "LL_Check_Update"));
        version_check.answer(true);
        EXPECT_TRUE(check->isEnabled());
        EXPECT_TRUE(result->text().contains("New Version Available. Click Here for more Details"));
        // Stands in for a click on the link in the text. The address ends up in opened_urls
        // through the fixture's open_url.
        emit result->linkActivated("http://www.maker.test/Home/download/download.asp#HX30512");

        check->click();
        version_check.answer(false);
        // The second result replaces the first, link included.
        EXPECT_EQ(result->text(), "No Update Available");

        // An answer that comes after the dialog has closed is not shown later.
        check->click();
        // Leaves with the third check still unanswered.
        return "Btn_Cancel";
    });
    EXPECT_EQ(opened_urls,
              std::vector<std::string>{"http://www.maker.test/Home/download/download.asp#HX30512"});
    // The late answer reaches a closed dialog, which has to accept it without showing it at the
    // next opening.
    version_check.answer(true);
    with_options([](QDialog* d) {
        EXPECT_FALSE(shown(d, "LL_Check_Update"));
        // The button was disabled when the dialog closed and must be usable again.
        EXPECT_TRUE(child<QPushButton>(d, "Btn_Check_Update")->isEnabled());
        return "Btn_Cancel";
    });
    // One call for each of the three clicks; the clock was not moved, so the version timer added
    // none.
    EXPECT_EQ(version_check.calls, 3);
}

} // namespace
} // namespace corvane::test
