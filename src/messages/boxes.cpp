#include "messages/boxes.h"

namespace {

const char FailureTitle[] = "失败";
const char SuccessTitle[] = "提示";

}  // namespace

const BoxDefinition Boxes[BoxCount] = {
    {SuccessTitle, "JDK安装成功，重启系统后即可使用！", 0},
    {SuccessTitle, "JDK卸载成功！", 0},
    {FailureTitle, "写入值失败", MB_ICONERROR},
    {"删除值时出现错误", "无法删除指定的项", MB_ICONERROR},
    {"读取值时出现错误", "无法完整读取Path的值，Path未作修改", MB_ICONERROR},
    {FailureTitle, "JDK安装未完成，请按前面的错误提示处理后重试！", MB_ICONERROR},
    {FailureTitle, "JDK卸载未完成，请按前面的错误提示处理后重试！", MB_ICONERROR},
    {FailureTitle,
     "JDK所在文件夹的名称含有当前系统区域设置（非Unicode程序的语言）"
     "无法表示的字符，未作任何修改",
     MB_ICONERROR},
    {FailureTitle, "无法确认其他Quorvane是否正在修改环境变量，未作任何修改", MB_ICONERROR},
    {FailureTitle,
     "JDK所在文件夹的路径含有分号、以空格或句点结尾的部分，或不是普通的完整路径，"
     "未作任何修改",
     MB_ICONERROR},
    {FailureTitle, "Path加上JDK的两项后将超过32767个字符（环境变量的上限），Path未作修改",
     MB_ICONERROR},
    {FailureTitle,
     "写入Path后读回的内容与写入的不同（另一个程序可能同时修改了Path），"
     "请关闭该程序并检查Path后重试！",
     MB_ICONERROR},
    {FailureTitle,
     "Path中还有以下引用%JAVA_HOME%的项，"
     "没有JAVA_HOME时它们会被当作相对于当前文件夹的路径：\r\n\r\n"
     "%s\r\n\r\n"
     "请在环境变量对话框中删除这些项，或把它们改为完整路径！",
     MB_ICONERROR},
};

const BoxDefinition FatalBox = {"错误", "运行时出错!\r\n\r\n错误信息：%s\r\n", MB_ICONERROR};

const char* const FatalMessages[FatalMessageCount] = {
    "载入启动窗口失败",
    "分配 %d 字节内存失败!",
    "无法找到指定DLL库文件中的输出命令“%s”",
    "无法找到指定DLL库文件“%s”中的输出命令“%s”",
};

void ShowBox(Box box) {
    const BoxDefinition& row = Boxes[static_cast<int>(box)];
    ShowMessageBox(row.text, row.title, row.style);
}

void ShowBoxNaming(Box box, const Text& detail) {
    const BoxDefinition& row = Boxes[static_cast<int>(box)];
    ShowMessageBox(row.text, row.title, row.style, detail.c_str());
}
