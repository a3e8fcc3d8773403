#pragma once

#include "core/common/prompter.h"
#include "core/common/text_table.h"
#include "core/commsettings/pargen_file.h"
#include "core/commsettings/pargen_layout.h"
#include "core/mqtt/broker_test.h"
#include "core/shell/project.h"
#include "ui/common/language_aware.h"
#include "ui/commsettings/pargen_rows.h"

#include <QDialog>

#include <functional>
#include <memory>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane::ui {

class CategoryPanel;

// The communication settings of the open project: six collapsible panels whose rows follow the
// installer's choices, read from ParGen.xml on every showing and written back on OK.
// (TFParGen: the window of ParGen.xml, the general parameters; TF marks a window's class.)
class TFParGen : public QDialog, public LanguageAware {
public:
    TFParGen(const core::TextTable& texts, const core::ProjectPaths& files,
             core::Prompter& prompter, QWidget* parent);

    void Set_Lang() override;
    void Btn_OKClick();
    // Cancel, Escape and the close box: edits are thrown away only when the installer agrees.
    void reject() override;
    // Lays out the six panels for the current choices (the panels were once group boxes).
    void Move_GroupBoxs();

    CategoryPanel* panel(int index) const { return panels_[static_cast<std::size_t>(index)]; }
    QScrollArea* group() const { return CPG; }
    // The values the controls hold now, in the file's written form.
    core::ParGenModel values() const;
    // Tests the broker connection with the values shown now, in its own dialog.
    void Btn_MQTT_TestClick();
    // The MQTT client of the connection test (none in a build without one, which disables the
    // test); tests put a stand-in here.
    using BrokerClientFactory = std::function<std::shared_ptr<core::BrokerClient>()>;
    void set_broker_client(BrokerClientFactory factory);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        const ParRowDef* def = nullptr;
        QWidget* caption = nullptr;
        std::vector<QWidget*> fields; // field, or the byte fields with their dots
    };

    void FormCreate();
    void build_title(QVBoxLayout* layout);
    void build_panels(QVBoxLayout* layout);
    void build_byte_chains();
    void build_buttons(QVBoxLayout* layout);
    void build_row(const ParRowDef& def, QWidget* parent);
    void build_caption(Row& row, QWidget* parent);
    void build_fields(Row& row, QWidget* parent);
    void connect_layout_choice(const Row& row);
    void build_lists();
    void FormShow();
    void show_values(const core::ParGenModel& model);
    using PanelRows = std::array<const std::vector<core::ParRow>*, 6>;
    void place_rows(int panel, const std::vector<core::ParRow>& rows);
    void follow_visual_order();
    QWidget* next_visible_control(QWidget* from) const;
    bool byte_key(QLineEdit* edit);
    // The row that holds a control; null for none.
    const Row* row_of(const QWidget* control) const;
    // The caption of the row that holds a control, as the installer reads it.
    std::string caption_of(const QWidget* control) const;
    // Brings the control of an element before the installer, focused.
    void show_field(const std::string& element);
    void scroll_group(int notches);

    const core::TextTable& texts_;
    // The active project's files: the same record, renewed whenever a project is opened.
    const core::ProjectPaths& files_;
    core::Prompter& prompter_;
    std::array<CategoryPanel*, 6> panels_{};
    std::vector<Row> rows_;                              // by ParRow
    std::unordered_map<std::string, QWidget*> controls_; // by element name
    std::vector<std::vector<QLineEdit*>> chains_;
    std::vector<core::ParRow> wifi_rows_;
    BrokerClientFactory broker_client_;
    // The values as this showing loaded them, to tell whether anything was changed since.
    core::ParGenModel shown_;
    // What ParGen.xml held when this showing read it, to tell whether someone else wrote it.
    core::FileStamp on_disk_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QScrollArea* CPG = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
