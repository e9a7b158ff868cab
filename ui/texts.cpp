// SPDX-License-Identifier: MIT
#include "ui/texts.h"

#include <atomic>
#include <iterator>

#include "config/settings.h"
#include "config/settings_store.h"
#include "cutjob/cut_job.h"
#include "platform/system_locale.h"

namespace cut_core {

namespace {

// The language index that Text reads and SetCurrentLanguage writes. It starts at 0, so Text picks
// the Chinese table until a language is set. Relaxed loads and stores are enough because nothing
// else is handed over through this value, and the atomic only keeps each read whole.
std::atomic<int> g_language{0};

// Tables in UTF-8; "\n" is a line break, every other character is literal.
const char* const kChinese[] = {
    /*  0 */ "Ormel Cut",
    /*  1 */ "Ormel Cut - ",
    /*  2 */ "切割工具 - ",
    /*  3 */ "切割工具 - 巡边切割 - ",
    /*  4 */ "巡边切割",
    /*  5 */ "连接设置",
    /*  6 */ "工具设置",
    /*  7 */ "工具选择",
    /*  8 */ "补偿设置",
    /*  9 */ "尖角补偿值",
    /* 10 */ "过切补偿值",
    /* 11 */ "顺刀补偿值",
    /* 12 */ "工具命令",
    /* 13 */ "刀具参数",
    /* 14 */ "压力",
    /* 15 */ "速度",
    /* 16 */ "刀座1",
    /* 17 */ "刀座2",
    /* 18 */ "端口类型",
    /* 19 */ "USB 硬件 ID",
    /* 20 */ "USB 打印端口",
    /* 21 */ "COM 端口",
    /* 22 */ "TCP/IP",
    /* 23 */ "COM 端口",
    /* 24 */ "波特率",
    /* 25 */ "流控制",
    /* 26 */ "TCP 主机",
    /* 27 */ "TCP 端口",
    /* 28 */ "刷新设备列表",
    /* 29 */ "设备类型",
    /* 30 */ "刻字机",
    /* 31 */ "模切机",
    /* 32 */ "无",
    /* 33 */ "硬件",
    /* 34 */ "软件",
    /* 35 */ "状态",
    /* 36 */ "未连接",
    /* 37 */ "设备未连接",
    /* 38 */ "已加载 %u 条路径，设备未连接",
    /* 39 */ "已连接，正在发送...",
    /* 40 */ "发送启动失败。",
    /* 41 */ "切割发送完成。",
    /* 42 */ "切割发送失败或已取消。",
    /* 43 */ "切割",
    /* 44 */ "取消发送",
    /* 45 */ "播放",
    /* 46 */ "暂停",
    /* 47 */ "重置",
    /* 48 */ "适应窗口",
    /* 49 */ "保存",
    /* 50 */ "关闭",
    /* 51 */ "文档",
    /* 52 */ "路径",
    /* 53 */ "HPGL",
    /* 54 */ "单位",
    /* 55 */ "滚轮缩放 | 拖拽平移 | 双击适应窗口 | 单击选择子路径",
    /* 56 */ "(无切割数据)",
    /* 57 */ "切割模式",
    /* 58 */ "默认（按路径顺序）",
    /* 59 */ "Auto（优化）",
    /* 60 */ "预览",
    /* 61 */ "切割",
    /* 62 */ "速度",
    /* 63 */ "切割正在进行，确定要关闭吗？",
    /* 64 */ "无法创建连接设置面板。",
    /* 65 */ "无法解析 HPGL 预览数据。",
    /* 66 */ "请选择 USB 硬件 ID。",
    /* 67 */ "USB 通信初始化失败。",
    /* 68 */ "无法连接到 USB 设备。",
    /* 69 */ "请选择 COM 端口。",
    /* 70 */ "COM 通信初始化失败。",
    /* 71 */ "无法连接到 COM 端口。",
    /* 72 */ "请输入 TCP 主机地址。",
    /* 73 */ "TCP 端口无效。",
    /* 74 */ "TCP 通信初始化失败。",
    /* 75 */ "无法连接到 TCP 设备。",
    /* 76 */ "未知的连接类型。",
    /* 77 */ "无法启动切割发送。",
    /* 78 */ "HPGL 数据已发送到设备。",
    /* 79 */ "发送失败或已取消，请检查设备连接。",
    /* 80 */ "无法写入文件。",
    /* 81 */ "写入文件失败。",
    /* 82 */ "HPGL 文件已保存。",
    /* 83 */ "无法加载切割任务文件。",
    /* 84 */ "无法将切割任务转换为 HPGL。",
    /* 85 */ "分色切割转换失败。",
    /* 86 */ "无法创建切割工具窗口。",
    /* 87 */ "用法:\normelcut-tool.exe --job <cutjob.json>",
    /* 88 */ "分色切割",
    /* 89 */ "颜色",
    /* 90 */ "路径数",
    /* 91 */ "选中颜色刀座",
    /* 92 */ "上移",
    /* 93 */ "下移",
};

// Rows are indexed by TextKey value, like the other two tables. TextIn falls back to this table
// for every language index other than 0 and 2, so an unknown index shows English.
const char* const kEnglish[] = {
    /*  0 */ "Ormel Cut",
    /*  1 */ "Ormel Cut - ",
    /*  2 */ "Cut Tool - ",
    /*  3 */ "Cut Tool - Edge Cutting - ",
    /*  4 */ "Edge Cutting",
    /*  5 */ "Connection Settings",
    /*  6 */ "Tool Settings",
    /*  7 */ "Tool Selection",
    /*  8 */ "Compensation Settings",
    /*  9 */ "Sharp Corner Compensation",
    /* 10 */ "Overcut Compensation",
    /* 11 */ "Slope Compensation",
    /* 12 */ "Tool Command",
    /* 13 */ "Tool Parameters",
    /* 14 */ "Pressure",
    /* 15 */ "Speed",
    /* 16 */ "Tool Carrier 1",
    /* 17 */ "Tool Carrier 2",
    /* 18 */ "Port Type",
    /* 19 */ "Hardware ID",
    /* 20 */ "USB Print Port",
    /* 21 */ "COM Port",
    /* 22 */ "TCP/IP",
    /* 23 */ "Port",
    /* 24 */ "Baud Rate",
    /* 25 */ "Flow Control",
    /* 26 */ "IP Host",
    /* 27 */ "TCP Port",
    /* 28 */ "Refresh Device List",
    /* 29 */ "Device Type",
    /* 30 */ "Vinyl Cutter",
    /* 31 */ "Die Cutter",
    /* 32 */ "None",
    /* 33 */ "Hardware",
    /* 34 */ "Software",
    /* 35 */ "Status",
    /* 36 */ "Not connected",
    /* 37 */ "Device not connected",
    /* 38 */ "Loaded %u path(s), device not connected",
    /* 39 */ "Connected, sending...",
    /* 40 */ "Failed to start sending.",
    /* 41 */ "Cut data sent successfully.",
    /* 42 */ "Send failed or cancelled.",
    /* 43 */ "Cut",
    /* 44 */ "Cancel Send",
    /* 45 */ "Play",
    /* 46 */ "Pause",
    /* 47 */ "Reset",
    /* 48 */ "Fit Window",
    /* 49 */ "Save",
    /* 50 */ "Close",
    /* 51 */ "Document",
    /* 52 */ "Paths",
    /* 53 */ "HPGL",
    /* 54 */ "Unit",
    /* 55 */ "Wheel zoom | Drag pan | Dbl-click fit | Click to select sub-path",
    /* 56 */ "(No cut data)",
    /* 57 */ "Cut mode",
    /* 58 */ "Default (path order)",
    /* 59 */ "Auto (optimized)",
    /* 60 */ "Preview",
    /* 61 */ "Cut",
    /* 62 */ "Speed",
    /* 63 */ "Cutting is in progress. Close anyway?",
    /* 64 */ "Failed to create connection settings panel.",
    /* 65 */ "Failed to parse HPGL preview data.",
    /* 66 */ "Please select a USB hardware ID.",
    /* 67 */ "Failed to initialize USB communication.",
    /* 68 */ "Failed to connect to USB device.",
    /* 69 */ "Please select a COM port.",
    /* 70 */ "Failed to initialize COM communication.",
    /* 71 */ "Failed to connect to COM port.",
    /* 72 */ "Please enter a TCP host address.",
    /* 73 */ "Invalid TCP port.",
    /* 74 */ "Failed to initialize TCP communication.",
    /* 75 */ "Failed to connect via TCP.",
    /* 76 */ "Unknown connection type.",
    /* 77 */ "Failed to start cut send.",
    /* 78 */ "HPGL data has been sent to the device.",
    /* 79 */ "Send failed or cancelled. Check the device connection.",
    /* 80 */ "Failed to write file.",
    /* 81 */ "Failed to write file.",
    /* 82 */ "HPGL file saved.",
    /* 83 */ "Failed to load cut job file.",
    /* 84 */ "Failed to convert cut job to HPGL.",
    /* 85 */ "Failed to convert cut-by-color job.",
    /* 86 */ "Failed to create cut tool window.",
    /* 87 */ "Usage:\normelcut-tool.exe --job <cutjob.json>",
    /* 88 */ "Cut by Color",
    /* 89 */ "Color",
    /* 90 */ "Paths",
    /* 91 */ "Tool for selected color",
    /* 92 */ "Move Up",
    /* 93 */ "Move Down",
};

// Chosen by language index 2, both here and in the extra-text lookup. Its rows keep the same
// positions as the Chinese and English tables.
const char* const kPortuguese[] = {
    /*  0 */ "Ormel Cut",
    /*  1 */ "Ormel Cut - ",
    /*  2 */ "Ferramenta de Corte - ",
    /*  3 */ "Ferramenta de Corte - Corte de Borda - ",
    /*  4 */ "Corte de Borda",
    /*  5 */ "Configurações de Conexão",
    /*  6 */ "Configurações da Ferramenta",
    /*  7 */ "Seleção da Ferramenta",
    /*  8 */ "Configurações de Compensação",
    /*  9 */ "Compensação de Canto Agudo",
    /* 10 */ "Compensação de Sobrecorte",
    /* 11 */ "Compensação de Inclinação",
    /* 12 */ "Comando da Ferramenta",
    /* 13 */ "Parâmetros da Ferramenta",
    /* 14 */ "Pressão",
    /* 15 */ "Velocidade",
    /* 16 */ "Porta-Ferramenta 1",
    /* 17 */ "Porta-Ferramenta 2",
    /* 18 */ "Tipo de Porta",
    /* 19 */ "ID do Hardware USB",
    /* 20 */ "Porta USB de Impressão",
    /* 21 */ "Porta COM",
    /* 22 */ "TCP/IP",
    /* 23 */ "Porta",
    /* 24 */ "Taxa de Transmissão",
    /* 25 */ "Controle de Fluxo",
    /* 26 */ "Host TCP",
    /* 27 */ "Porta TCP",
    /* 28 */ "Atualizar Lista de Dispositivos",
    /* 29 */ "Tipo de Equipamento",
    /* 30 */ "Cortador de Vinil",
    /* 31 */ "Cortador de Matriz",
    /* 32 */ "Nenhum",
    /* 33 */ "Hardware",
    /* 34 */ "Software",
    /* 35 */ "Status",
    /* 36 */ "Não conectado",
    /* 37 */ "Dispositivo não conectado",
    /* 38 */ "%u caminho(s) carregado(s), dispositivo não conectado",
    /* 39 */ "Conectado, enviando...",
    /* 40 */ "Falha ao iniciar envio.",
    /* 41 */ "Envio de corte concluído.",
    /* 42 */ "Envio falhou ou foi cancelado.",
    /* 43 */ "Cortar",
    /* 44 */ "Cancelar Envio",
    /* 45 */ "Reproduzir",
    /* 46 */ "Pausar",
    /* 47 */ "Reiniciar",
    /* 48 */ "Ajustar Janela",
    /* 49 */ "Salvar",
    /* 50 */ "Fechar",
    /* 51 */ "Documento",
    /* 52 */ "Caminhos",
    /* 53 */ "HPGL",
    /* 54 */ "Unidade",
    /* 55 */ "Roda: zoom | Arrastar: mover | Duplo clique: ajustar | Clique: selecionar sub-caminho",
    /* 56 */ "(Sem dados de corte)",
    /* 57 */ "Modo de corte",
    /* 58 */ "Predefinição (ordem do traço)",
    /* 59 */ "Auto (otimizado)",
    /* 60 */ "Visualização",
    /* 61 */ "Corte",
    /* 62 */ "Velocidade",
    /* 63 */ "Corte em andamento. Deseja fechar mesmo assim?",
    /* 64 */ "Falha ao criar painel de conexão.",
    /* 65 */ "Falha ao analisar dados HPGL de visualização.",
    /* 66 */ "Selecione um ID de hardware USB.",
    /* 67 */ "Falha ao inicializar comunicação USB.",
    /* 68 */ "Falha ao conectar ao dispositivo USB.",
    /* 69 */ "Selecione uma porta COM.",
    /* 70 */ "Falha ao inicializar comunicação COM.",
    /* 71 */ "Falha ao conectar à porta COM.",
    /* 72 */ "Informe o endereço do host TCP.",
    /* 73 */ "Porta TCP inválida.",
    /* 74 */ "Falha ao inicializar comunicação TCP.",
    /* 75 */ "Falha ao conectar via TCP.",
    /* 76 */ "Tipo de conexão desconhecido.",
    /* 77 */ "Falha ao iniciar envio de corte.",
    /* 78 */ "Dados HPGL enviados ao dispositivo.",
    /* 79 */ "Envio falhou ou foi cancelado. Verifique a conexão.",
    /* 80 */ "Falha ao gravar arquivo.",
    /* 81 */ "Falha ao gravar arquivo.",
    /* 82 */ "Arquivo HPGL salvo.",
    /* 83 */ "Falha ao carregar arquivo de corte.",
    /* 84 */ "Falha ao converter tarefa de corte para HPGL.",
    /* 85 */ "Falha ao converter corte por cor.",
    /* 86 */ "Falha ao criar janela da ferramenta de corte.",
    /* 87 */ "Uso:\normelcut-tool.exe --job <cutjob.json>",
    /* 88 */ "Corte por Cor",
    /* 89 */ "Cor",
    /* 90 */ "Caminhos",
    /* 91 */ "Ferramenta da cor selecionada",
    /* 92 */ "Mover para Cima",
    /* 93 */ "Mover para Baixo",
};
// A row missing or added in one table would shift every name after it.
static_assert(std::size(kChinese) == kTextKeyCount && std::size(kEnglish) == kTextKeyCount &&
              std::size(kPortuguese) == kTextKeyCount);

// LabelWithColon strips this three-byte sequence from label ends, and appends it instead of ':'
// when the current language is Chinese.
constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";  // U+FF1A

// Lower-cases only ASCII A to Z and leaves every other byte untouched. UTF-8 sequences therefore
// pass through whole, and no C locale is consulted; for example "ZH_cn" becomes "zh_cn".
std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Casts the stored index back to the enum without checking it. The value is whatever
// SetCurrentLanguage stored last, or 0 before any call.
Language CurrentLanguage() { return static_cast<Language>(g_language.load(std::memory_order_relaxed)); }

void SetCurrentLanguage(Language language) {
    // Stores the enumerator's integer value, which TextIn later reads as a table index.
    g_language.store(static_cast<int>(language), std::memory_order_relaxed);
}

// A key outside [0, kTextKeyCount) returns an empty string instead of indexing a table. Index 0
// selects Chinese and 2 Portuguese; every other value, negative ones included, selects English, so
// TextIn(7, 45) gives "Play". Each call builds a new std::string from the table entry.
std::string TextIn(int languageIndex, int key) {
    if (key < 0 || key >= kTextKeyCount) return {};
    if (languageIndex == 0) return kChinese[key];
    if (languageIndex == 2) return kPortuguese[key];
    return kEnglish[key];
}

// Forwards the enumerator's value, so each table's row order must follow TextKey. The
// static_assert checks only the row counts, not the order.
std::string TextIn(int languageIndex, TextKey key) { return TextIn(languageIndex, static_cast<int>(key)); }

// Reads the language index afresh on every call. Text fetched before a SetCurrentLanguage call
// keeps the old language, and later calls use the new one.
std::string Text(TextKey key) { return TextIn(g_language.load(std::memory_order_relaxed), key); }

namespace {

// One row of kExtraTexts: the same message in the three languages. TextIn picks a field by
// language index 0, 2 or any other.
struct ExtraEntry {
    const char* chinese;
    const char* english;
    const char* portuguese;
};

// Sized by ExtraText::Count and indexed by the enumerator's value, so rows must stay in the enum's
// order; each row's comment names its enumerator. The %1, %2 and %3 placeholders stay in the text;
// TextIn returns them unreplaced, and SkippedNotice fills them for the three Skipped rows.
const ExtraEntry kExtraTexts[static_cast<int>(ExtraText::Count)] = {
    /* ShortcutTip  */ {"快捷键：%1", "Shortcut: %1", "Atalho: %1"},
    /* Increase     */ {"增大%1", "Increase %1", "Aumentar %1"},
    /* Decrease     */ {"减小%1", "Decrease %1", "Diminuir %1"},
    /* SendProgress */ {"发送进度", "Send progress", "Progresso do envio"},
    /* PreviewSpeed */ {"预览速度", "Preview speed", "Velocidade da visualização"},
    /* ProductionTab */ {"生产", "Production", "Produção"},
    /* CopiesGroup */ {"副本", "Copies", "Cópias"},
    /* CopyCount */ {"份数", "Number of copies", "Número de cópias"},
    /* CopyGap */ {"间距 (mm)", "Gap (mm)", "Espaço (mm)"},
    /* MediaWidth */ {"材料宽度 (mm)", "Media width (mm)", "Largura do material (mm)"},
    /* MediaWidthTip */ {"默认：%1 mm（%2）", "Default: %1 mm (%2)", "Padrão: %1 mm (%2)"},
    /* MediaWidthFromFamily */ {"刻字机系列的设定", "set by the cutter family", "definido pela família do plotter"},
    /* MediaWidthBuiltIn */ {"本程序的默认值", "this program's default", "padrão deste programa"},
    /* WeedingGroup */ {"除废", "Weeding", "Remoção de sobras"},
    /* WeedBox */ {"除废框", "Weeding box", "Caixa de remoção"},
    /* WeedLines */ {"除废线", "Weeding lines", "Linhas de remoção"},
    /* WeedMargin */ {"边距 (mm)", "Margin (mm)", "Margem (mm)"},
    /* Passes */ {"切割遍数", "Passes", "Passadas"},
    /* TestCutGroup */ {"试切", "Test cut", "Corte de teste"},
    /* TestCutAcross */ {"横向位置 (mm)", "Across (mm)", "Transversal (mm)"},
    /* TestCutAlong */ {"纵向位置 (mm)", "Along (mm)", "Longitudinal (mm)"},
    /* TestCutButton */ {"试切", "Test Cut", "Cortar Teste"},
    /* CutFromHere */ {"从此处切割", "Cut from Here", "Cortar a Partir Daqui"},
    /* CutFromHereConfirm */
    {"从第 %1 条路径（共 %2 条）开始切割：%3 条路径，切割长度 %4 m。现在开始吗？",
     "Cut from path %1 of %2: %3 paths, %4 m of cutting. Start now?",
     "Cortar a partir do caminho %1 de %2: %3 caminhos, %4 m de corte. Iniciar agora?"},
    /* ProductionUnusable */
    {"无法使用生产设置：%1", "The production settings cannot be used: %1",
     "As configurações de produção não podem ser usadas: %1"},
    /* JobWiderThanMedia */
    {"作业宽 %1 mm，超过材料宽度（%2 mm）。", "the job is %1 mm wide, wider than the media (%2 mm).",
     "o trabalho tem %1 mm de largura, mais que o material (%2 mm)."},
    /* GridWiderThanMedia */
    {"%1 列需要 %2 mm，超过材料宽度（%3 mm）。", "%1 columns need %2 mm, more than the media width (%3 mm).",
     "%1 colunas precisam de %2 mm, mais que a largura do material (%3 mm)."},
    /* WeedBoxWiderThanMedia */
    {"除废框宽 %1 mm，超过材料宽度（%2 mm）。", "the weeding box is %1 mm wide, wider than the media (%2 mm).",
     "a caixa de remoção tem %1 mm de largura, mais que o material (%2 mm)."},
    /* NotForScanAndCut */
    {"巡边切割作业不能使用副本、多遍切割、除废和从此处切割。",
     "copies, passes, weeding and cutting from a chosen path are not available for edge-cutting jobs.",
     "cópias, passadas, remoção de sobras e corte a partir de um caminho não estão disponíveis para trabalhos de "
     "corte de borda."},
    /* NoColourForPath */
    {"所选路径不属于要切割的颜色。", "the chosen path has no colour that is cut.",
     "o caminho escolhido não tem uma cor que seja cortada."},
    /* StalePath */
    {"所选路径已不在作业中，请重新选择。", "the chosen path is no longer in the job; select it again.",
     "o caminho escolhido já não está no trabalho; selecione-o novamente."},
    /* PresetGroup */ {"材料预设", "Material preset", "Predefinição de material"},
    /* PresetNone */ {"（无）", "(none)", "(nenhuma)"},
    /* PresetShipped */ {"%1（随附）", "%1 (shipped)", "%1 (fornecida)"},
    /* PresetSave */ {"保存...", "Save...", "Salvar..."},
    /* PresetRename */ {"重命名...", "Rename...", "Renomear..."},
    /* PresetDelete */ {"删除", "Delete", "Excluir"},
    /* PresetNamePrompt */ {"预设名称：", "Preset name:", "Nome da predefinição:"},
    /* PresetDeleteConfirm */ {"删除预设“%1”吗？", "Delete the preset \"%1\"?", "Excluir a predefinição \"%1\"?"},
    /* PresetNameEmpty */ {"预设需要一个名称。", "A preset needs a name.", "A predefinição precisa de um nome."},
    /* PresetNameTooLong */
    {"预设名称最多 %1 个字符。", "A preset name has at most %1 characters.",
     "O nome da predefinição tem no máximo %1 caracteres."},
    /* PresetNameUnprintable */
    {"预设名称不能包含制表符、换行或其他不可见的控制字符。",
     "A preset name cannot hold tabs, line breaks or other invisible control characters.",
     "O nome da predefinição não pode conter tabulações, quebras de linha ou outros caracteres de controle invisíveis."},
    /* PresetNameEdgeSpace */
    {"预设名称不能以空格开头或结尾。", "A preset name cannot start or end with a space.",
     "O nome da predefinição não pode começar nem terminar com espaço."},
    /* PresetNameTaken */
    {"已有名为“%1”的预设。", "A preset named \"%1\" already exists.", "Já existe uma predefinição chamada \"%1\"."},
    /* PresetTooMany */
    {"最多可保存 %1 个预设。", "At most %1 presets can be kept.", "No máximo %1 predefinições podem ser guardadas."},
    /* PresetStoreFailed */
    {"无法保存预设。", "The presets could not be stored.", "Não foi possível guardar as predefinições."},
    /* PresetNotUsable */
    {"预设“%1”不能用于此刻字机（刀座或数值不适用）。",
     "The preset \"%1\" cannot be used with this cutter (its tool carrier or values do not fit).",
     "A predefinição \"%1\" não pode ser usada com este plotter (porta-ferramenta ou valores não servem)."},
    /* SkippedText  */ {"已跳过 %1 个文字元素：请先将文字转换为路径", "%1 text element(s) skipped: convert text to paths first",
                        "%1 elemento(s) de texto ignorado(s): converta o texto em caminhos primeiro"},
    /* SkippedImage */ {"已跳过 %1 个图像元素：位图无法切割，请先描摹为路径",
                        "%1 image element(s) skipped: bitmaps cannot be cut, trace them to paths first",
                        "%1 elemento(s) de imagem ignorado(s): imagens não podem ser cortadas, vetorize-as primeiro"},
    /* SkippedOther */ {"已跳过 %1 个 %2 元素：其中没有可切割的路径", "%1 %2 element(s) skipped: they hold no paths to cut",
                        "%1 elemento(s) %2 ignorado(s): não contêm caminhos para cortar"},
    /* NothingToCut */ {"图形中没有可切割的内容。", "The drawing has nothing to cut.", "O desenho não tem nada para cortar."},
    /* OpenTitle    */ {"打开图形或切割任务", "Open a drawing or cut job", "Abrir um desenho ou trabalho de corte"},
    /* OpenFilter   */ {"SVG 图形和切割任务", "SVG drawings and cut jobs", "Desenhos SVG e trabalhos de corte"},
    /* OpenFailed   */ {"无法加载 %1。", "%1 could not be loaded.", "Não foi possível carregar %1."},
    /* HandoverBusy */
    {"切割工具窗口正在切割，未打开 %1。切割结束后请再次打开。",
     "The open Cut Tool window is cutting, so %1 was not opened. Open it again when the cut has finished.",
     "A janela da Ferramenta de Corte está cortando, por isso %1 não foi aberto. Abra-o novamente quando o corte terminar."},
    /* PresetNameShipped */
    {"“%1”是随附预设的名称。请另选一个名称。", "\"%1\" is the name of a shipped preset. Choose another name.",
     "\"%1\" é o nome de uma predefinição fornecida. Escolha outro nome."},
    /* PresetModified */ {"%1（已修改）", "%1 (modified)", "%1 (modificada)"},
    /* CutByColourSwitch */ {"按颜色逐个切割", "Cut colour by colour", "Cortar cor por cor"},
    /* CutsWholeJob */ {"整个作业", "whole job", "trabalho inteiro"},
    /* CutsByColour */ {"按颜色（%1 种）", "colour by colour (%1)", "cor por cor (%1)"},
    /* Converting */ {"正在更新预览…", "Updating the preview…", "Atualizando a visualização…"},
    /* SendCancelled */ {"已按您的要求取消发送。", "Sending cancelled, as you asked.", "Envio cancelado, como pediu."},
    /* SendFailedAfter */
    {"发送失败：%2 中的 %1 已到达刻字机。", "Sending failed: %1 of %2 reached the cutter.",
     "O envio falhou: %1 de %2 chegaram ao plotter."},
    /* SendingPercent */ {"正在发送 %1%", "Sending %1%", "Enviando %1%"},
    /* SendingTimeLeft */ {"正在发送 %1%，约剩 %2", "Sending %1%, about %2 left", "Enviando %1%, faltam cerca de %2"},
    /* FeedDirection */ {"进纸方向", "Feed", "Avanço"},
    /* CopyWiderThanMedia */
    {"作业宽 %1 mm，超过材料宽度（%2 mm）。", "The job is %1 mm wide, wider than the media (%2 mm).",
     "O trabalho tem %1 mm de largura, mais que o material (%2 mm)."},
};

}  // namespace

// Chooses the language the same way as the TextKey tables: 0 is Chinese, 2 is Portuguese, anything
// else is English. A key outside [0, Count) yields an empty string.
std::string TextIn(int languageIndex, ExtraText key) {
    const int k = static_cast<int>(key);
    if (k < 0 || k >= static_cast<int>(ExtraText::Count)) return {};
    // The bounds check above keeps this index inside the array.
    const ExtraEntry& e = kExtraTexts[k];
    if (languageIndex == 0) return e.chinese;
    if (languageIndex == 2) return e.portuguese;
    return e.english;
}

// Uses the language index current at the time of the call.
std::string Text(ExtraText key) { return TextIn(g_language.load(std::memory_order_relaxed), key); }

// Builds one line per entry, joined with "\n" and with no trailing break; an empty vector gives an
// empty string. For example {kind "group", count 3} in English gives "3 group element(s) skipped:
// they hold no paths to cut".
std::string SkippedNotice(const std::vector<SkippedElements>& skipped) {
    std::string out;
    for (const SkippedElements& s : skipped) {
        // Kinds "text" and "image" get their own wording; every other kind uses SkippedOther. The
        // comparison is exact and case-sensitive, so "Text" falls to SkippedOther.
        const ExtraText key = s.kind == "text"    ? ExtraText::SkippedText
                              : s.kind == "image" ? ExtraText::SkippedImage
                                                  : ExtraText::SkippedOther;
        std::string line = Text(key);
        // Each of the three chosen texts holds %1 in all three languages, so find locates it here.
        // Only the first %1 is replaced, by the count in decimal.
        line.replace(line.find("%1"), 2, std::to_string(s.count));
        // Only SkippedOther holds a %2, which receives the kind exactly as written and
        // untranslated. For the other two keys find returns npos and the line stays as it is.
        if (const std::size_t kind = line.find("%2"); kind != std::string::npos) line.replace(kind, 2, s.kind);
        // Adds the separator between lines only, so a single entry gives a single line with no
        // break.
        if (!out.empty()) out += "\n";
        out += line;
    }
    return out;
}

// Takes the primary subtag, up to the first '_', '.', '@' or '-' (or the whole string if there is
// none), and compares it case-insensitively. For example "pt_BR.UTF-8" gives "pt" and Portuguese,
// and "ZH-Hans" gives Chinese. "C", "" and "fr_FR" fall back to English.
Language LanguageFromLocaleName(std::string_view locale) {
    size_t end = locale.find_first_of("_.@-");
    std::string primary = AsciiLower(locale.substr(0, end));
    if (primary == "zh") return Language::Chinese;
    if (primary == "pt") return Language::Portuguese;
    return Language::English;
}

// Settles the language once, in priority order: a non-empty language in the job, then the value
// stored in settings, then the system locale. Each path through the function ends in exactly one
// SetCurrentLanguage call.
void SettleLanguage(const CutJob* job, const LanguageSources& sources) {
    // A non-empty job value decides the language even when it is unrecognised. Names, codes and
    // digits are matched case-insensitively, and anything else, such as "fr", sets English without
    // consulting settings or locale.
    if (job && !job->language.empty()) {
        std::string lang = AsciiLower(job->language);
        if (lang == "chinese" || lang == "zh" || lang == "0")
            SetCurrentLanguage(Language::Chinese);
        else if (lang == "portuguese" || lang == "pt" || lang == "2")
            SetCurrentLanguage(Language::Portuguese);
        else
            SetCurrentLanguage(Language::English);
        // Returning here keeps the stored setting and the locale from overriding the job's choice.
        return;
    }
    // A store passed in through the sources is used ahead of the default store, and only for this
    // one lookup.
    ISettingsStore& store = sources.store ? *sources.store : DefaultSettingsStore();
    // Only stored values 0 to 2 are accepted, and they are cast straight to the enum. An absent
    // value or one above 2 falls through to the locale.
    if (auto v = LoadOrmelDeskLanguage(store); v && *v <= 2) {
        SetCurrentLanguage(static_cast<Language>(*v));
        return;
    }
    // A locale function passed in through the sources is used ahead of the platform query. This
    // lets the decision run without the real system locale.
    std::string locale = sources.systemLocale ? sources.systemLocale() : platform::SystemLocaleName();
    SetCurrentLanguage(LanguageFromLocaleName(locale));
}

// The same lookup, with default-constructed sources.
void SettleLanguage(const CutJob* job) { SettleLanguage(job, LanguageSources{}); }

// Strips every trailing colon, ASCII or full-width, in any mix and any number, then appends the
// one colon that suits the current language. For example "Speed::" in English becomes "Speed:". A
// label that is empty or holds only colons gives an empty string with no colon added.
std::string LabelWithColon(std::string_view label) {
    for (;;) {
        // The loop repeats until neither suffix matches, so alternating ASCII and full-width
        // colons are all removed.
        if (!label.empty() && label.back() == ':') {
            label.remove_suffix(1);
        } else if (label.size() >= kFullWidthColon.size() &&
                   label.substr(label.size() - kFullWidthColon.size()) == kFullWidthColon) {
            label.remove_suffix(kFullWidthColon.size());
        } else {
            break;
        }
    }
    // Returning here keeps a lone colon from being shown where there was no label text.
    if (label.empty()) return {};
    std::string out(label);
    // The colon follows the language at call time, so a label built before a language change keeps
    // the old colon.
    out.append(CurrentLanguage() == Language::Chinese ? kFullWidthColon : std::string_view(":"));
    return out;
}

}  // namespace cut_core
