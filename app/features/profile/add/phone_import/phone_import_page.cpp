/*
 * Builds the one HTML page the phone sees, as a single string. It holds a header, an optional
 * error or sent notice, four numbered steps with the link form inside the third, and a footer.
 * Every catalogue text and the error pass through htmlEscape before they enter the markup. Icons
 * are inline SVG paths styled by the inline style sheet, so the page needs nothing from elsewhere.
 * The server uses this page for GET and HEAD, and again for an empty post.
 */
#include "phone_import_page.h"

#include <QStringList>

namespace wendrake {

namespace {

// Our own small line drawings, 24 x 24.
QString icon(const char *path, const char *extra = "")
{
    // %1 is the path and %2 is appended to the class "i". The default empty extra therefore gives
    // class "i", which the .i style rule draws as a stroked outline in the current colour.
    return QStringLiteral("<svg class=\"i%2\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\"%1\"/></svg>")
        .arg(QString::fromLatin1(path), QString::fromLatin1(extra));
}

const char *const wifiPath = "M2 9a15 15 0 0 1 20 0M5.5 12.5a10 10 0 0 1 13 0M9 16a5 5 0 0 1 6 0M12 19.5v.1";
const char *const linkPath = "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 "
                             "5.7 5.7l1-1";
const char *const clipboardPath = "M9 4h6v3H9zM7 5H5v16h14V5h-2M8 12h8M8 16h5";
const char *const tvPath = "M3 6h18v11H3zM8 21h8M12 17v4";
const char *const sendPath = "M4 12l16-8-6 16-2-7z";
const char *const checkPath = "M5 12.5l4.5 4.5L19 7.5";
const char *const lockPath = "M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3";
const char *const errorPath = "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18M12 7.5V13M12 16.5v.1";

// Colours are custom properties: light values sit in :root and dark values override them under
// prefers-color-scheme. The [dir=rtl] rules mirror button icons and right-align the empty
// textarea's placeholder, while the textarea itself stays left to right for links.
const char *const styleSheet = R"CSS(
:root{--bg:#F6F6FB;--card:#FFFFFF;--text:#1B1B21;--muted:#5C5E6B;--line:#DCDCE6;--brand:#455FE9;
--active:#EEF0FF;--ok:#1E7D3C;--okbg:#E5F5EA;--err:#B3261E;--errbg:#FBE9E7;color-scheme:light dark}
@media (prefers-color-scheme:dark){:root{--bg:#121318;--card:#1E1F26;--text:#E4E4EC;--muted:#A4A6B4;
--line:#33343E;--active:#262B4A;--ok:#7DD88F;--okbg:#17301E;--err:#F2B8B5;--errbg:#3A1E1C}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;
padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)}
main{max-width:560px;margin:0 auto;padding:24px 18px 32px}
@media (min-width:600px){main{padding-top:64px}}
.brand{display:flex;align-items:center;gap:10px;font-weight:700;font-size:18px;margin-bottom:20px}
.logo{width:36px;height:36px;border-radius:10px;background:linear-gradient(135deg,#455fe9,#7b5cff);display:flex;
align-items:center;justify-content:center}
.logo svg{width:22px;height:22px;fill:#fff}
h1{font-size:24px;line-height:1.25;margin:0 0 8px}
.intro{color:var(--muted);margin:0 0 18px}
.note{display:flex;gap:10px;align-items:flex-start;border-radius:14px;padding:12px 14px;margin:0 0 18px}
.note.err{background:var(--errbg);color:var(--err)}
.note.ok{background:var(--okbg);color:var(--ok)}
.note p{margin:0}
ol{list-style:none;margin:0;padding:0;display:flex;flex-direction:column;gap:12px}
li{display:flex;gap:12px}
.badge{flex:none;width:28px;height:28px;border-radius:14px;background:var(--line);color:var(--text);font-weight:700;
font-size:14px;display:flex;align-items:center;justify-content:center;margin-top:10px}
li.done .badge{background:var(--ok);color:var(--card)}
li.active .badge{background:var(--brand);color:#fff}
.card{flex:1;min-width:0;background:var(--card);border:1px solid var(--line);border-radius:16px;padding:12px 14px}
li.active .card{border-color:var(--brand);background:var(--active)}
li.done .card{opacity:.6}
.card h2{display:flex;align-items:center;gap:8px;font-size:16px;margin:0 0 4px}
.card p{margin:0;color:var(--muted);font-size:14px}
.i{width:20px;height:20px;flex:none;fill:none;stroke:currentColor;stroke-width:2;stroke-linecap:round;stroke-linejoin:round}
.card h2 .i{color:var(--brand)}
form{margin-top:12px;display:flex;flex-direction:column;gap:8px}
label{font-weight:600;font-size:14px}
textarea{width:100%;min-height:110px;resize:vertical;border:2px solid var(--line);border-radius:12px;padding:10px;
font:14px/1.4 ui-monospace,Menlo,Consolas,monospace;background:var(--card);color:var(--text);direction:ltr;text-align:left}
textarea:focus{outline:none;border-color:var(--brand)}
[dir=rtl] textarea:placeholder-shown{text-align:right}
button{display:flex;align-items:center;justify-content:center;gap:8px;width:100%;border:0;border-radius:12px;
padding:12px;background:var(--brand);color:#fff;font:600 16px system-ui,sans-serif}
[dir=rtl] button .i{transform:scaleX(-1)}
footer{display:flex;gap:8px;align-items:center;color:var(--muted);font-size:13px;margin-top:22px}
)CSS";

} // namespace

bool phoneImportRightToLeft(const QString &languageCode)
{
    // An exact match only: "fa" is right to left, but "fa-IR" is not.
    static const QStringList rtl{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"), QStringLiteral("ur")};
    return rtl.contains(languageCode);
}

QString htmlEscape(const QString &text)
{
    QString out;
    // Reserves one eighth extra for references; for example, 80 characters reserve 90.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // The single quote is escaped too, so escaped text fits inside single- or double-quoted
        // attributes as well as inside element content.
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString phoneImportPage(const PhoneImportTexts &t, const QString &action, const std::optional<QString> &error,
                        bool sent)
{
    const auto e = htmlEscape;
    QString html;
    // lang and dir sit on the root element, and dir drives the [dir=rtl] rules of the style sheet.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\" dir=\"%2\"><head><meta charset=\"utf-8\">")
                .arg(e(t.languageCode), t.rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    // The no-referrer meta asks the browser not to send this page's tokened address as a referrer.
    html += QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, viewport-fit=cover\">"
                           "<meta name=\"color-scheme\" content=\"light dark\">"
                           "<meta name=\"theme-color\" content=\"#455FE9\">"
                           "<meta name=\"referrer\" content=\"no-referrer\">");
    html += QStringLiteral("<title>%1</title><style>%2</style></head><body><main>")
                .arg(e(t.title), QString::fromLatin1(styleSheet));
    html += QStringLiteral("<div class=\"brand\"><div class=\"logo\"><svg viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
                           "<path d=\"M4 5h4v14H4zM10 5h4v14h-4zM16 5h4v14h-4z\"/></svg></div>Quorvel</div>");
    html += QStringLiteral("<h1>%1</h1><p class=\"intro\">%2</p>").arg(e(t.title), e(t.intro));
    // An error takes precedence, so the sent notice never shows alongside an error.
    if (error)
        html += QStringLiteral("<div class=\"note err\" role=\"alert\">%1<p>%2</p></div>")
                    .arg(icon(errorPath), e(*error));
    else if (sent)
        html += QStringLiteral("<div class=\"note ok\" role=\"status\">%1<p><strong>%2</strong> %3</p></div>")
                    .arg(icon(checkPath), e(t.sentTitle), e(t.sent));

    // Step holds references into t, which stays valid for the whole call.
    struct Step {
        const char *iconPath;
        const QString &title;
        const QString &body;
    };
    const Step steps[] = {{wifiPath, t.networkTitle, t.networkBody},
                          {linkPath, t.copyTitle, t.copyBody},
                          {clipboardPath, t.pasteTitle, t.pasteBody},
                          {tvPath, t.confirmTitle, t.confirmBody}};
    // Before sending, the paste step (index 2) is active; after sending, the confirm-on-television
    // step (index 3) is active. Only when sent do earlier steps get "done": indices 0–2 done and 3
    // active. Unsent, only index 2 gets a class.
    const int active = sent ? 3 : 2;
    html += QStringLiteral("<ol>");
    for (int i = 0; i < 4; ++i) {
        const QString state = i == active       ? QStringLiteral("active")
                              : sent && i < active ? QStringLiteral("done")
                                                   : QString();
        // A done step shows a check icon in its badge instead of its number.
        html += QStringLiteral("<li class=\"%1\"><span class=\"badge\">%2</span><div class=\"card\"><h2>%3%4</h2><p>%5</p>")
                    .arg(state, state == QLatin1String("done") ? icon(checkPath) : QString::number(i + 1),
                         icon(steps[i].iconPath), e(steps[i].title), e(steps[i].body));
        // The form lives only in the paste step's card.
        if (i == 2) {
            // The action is the token path, e.g. "/123456", escaped like every other inserted
            // value.
            html += QStringLiteral("<form method=\"post\" action=\"%1\" accept-charset=\"utf-8\">").arg(e(action));
            html += QStringLiteral("<label for=\"link\">%1</label>").arg(e(t.label));
            // maxlength is only a browser-side bound; the server applies its own maxBody and
            // maxLink limits.
            html += QStringLiteral("<textarea name=\"link\" id=\"link\" required maxlength=\"65536\" "
                                   "placeholder=\"%1\" autocapitalize=\"off\" autocomplete=\"off\" autocorrect=\"off\" "
                                   "spellcheck=\"false\" dir=\"ltr\"></textarea>")
                        .arg(e(t.hint));
            html += QStringLiteral("<button type=\"submit\">%1%2</button></form>").arg(icon(sendPath), e(t.send));
        }
        html += QStringLiteral("</div></li>");
    }
    html += QStringLiteral("</ol><footer>%1<span>%2</span></footer></main></body></html>\n")
                .arg(icon(lockPath), e(t.footer));
    return html;
}

} // namespace wendrake
