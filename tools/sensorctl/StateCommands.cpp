// Commands that set what the device holds against what is saved: controls, unsaved, check.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "Records.h"
#include "Verdicts.h"

namespace ctl
{

namespace
{

std::string rangeColumn(const ControlRow& row)
{
    return row.rangeKnown ? rangeText(row.range) : std::string("(any)");
}

std::string valueColumn(bool known, s32 value)
{
    return known ? std::to_string(value) : std::string("-");
}

} // namespace

int cmdControls(Context& ctx, const Args&)
{
    ControlsRecord record;
    std::string why;
    if (!readControls(ctx.host, ctx.channel, record, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    ctx.out.data().merge(controlsJson(record));
    ctx.out.text("channel %d, scheme %s, file %s; * marks a record that differs from the file", ctx.channel,
                 schemeLabel(ctx, record.scheme).c_str(), record.file.empty() ? "(none)" : record.file.c_str());
    ctx.out.text("  %-38s %6s %8s %8s %8s %8s  %s", "name", "key", "isp", "record", "file", "factory", "allowed");
    for (const ControlRow& row : record.rows) {
        ctx.out.text("%s %-38s %6u %8s %8d %8s %8d  %s", row.unsaved() ? "*" : " ", row.name.c_str(), row.key,
                     valueColumn(row.ispKnown, row.isp).c_str(), row.record, valueColumn(row.fileKnown, row.file).c_str(),
                     row.factory, rangeColumn(row).c_str());
    }
    return kStatusOk;
}

int cmdUnsaved(Context& ctx, const Args&)
{
    ControlsRecord record;
    std::string why;
    if (!readControls(ctx.host, ctx.channel, record, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    Json list = Json::array();
    for (const ControlRow& row : record.rows) {
        if (!row.unsaved()) {
            continue;
        }
        Json item = Json::object();
        item.set("key", row.key);
        item.set("name", row.name);
        item.set("record", row.record);
        item.set("file", row.file);
        list.push(item);
        ctx.out.text("  %-36s record %d, file %d", keyLabel(ctx.host, row.key).c_str(), row.record, row.file);
    }
    ctx.out.data().set("channel", ctx.channel);
    ctx.out.data().set("scheme", record.scheme);
    ctx.out.data().set("file", record.file.empty() ? Json() : Json(record.file));
    ctx.out.data().set("unsaved", list);
    if (record.file.empty()) {
        ctx.out.text("scheme %s has no file: nothing of it is ever saved", schemeLabel(ctx, record.scheme).c_str());
    } else if (list.size() == 0) {
        ctx.out.text("scheme %d: the record and %s hold the same values", record.scheme, record.file.c_str());
    } else {
        ctx.out.text("scheme %d: %zu value%s not saved in %s; flush saves them", record.scheme, list.size(),
                     list.size() == 1 ? "" : "s", record.file.c_str());
    }
    return kStatusOk;
}

int cmdCheckFiles(Context& ctx, const Args&)
{
    std::vector<FileVerdict> verdicts;
    std::string why;
    if (!storedFileVerdicts(ctx.host, verdicts, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    Json list = Json::array();
    std::size_t unclean = 0;
    for (const FileVerdict& verdict : verdicts) {
        list.push(verdictJson(verdict));
        unclean += verdict.clean() ? 0 : 1;
        ctx.out.text("%s %-44s %s", verdict.clean() ? " " : "!", verdict.file.c_str(), verdict.what.c_str());
        ctx.out.text("    %s", verdictText(verdict).c_str());
    }
    ctx.out.data().set("files", list);
    ctx.out.data().set("unclean", unclean);
    if (unclean != 0) {
        return ctx.out.fail(kStatusFailed, "%zu of %zu stored files are not taken as they are (marked !)", unclean,
                            verdicts.size());
    }
    ctx.out.text("every stored file is taken as it is");
    return kStatusOk;
}

} // namespace ctl
