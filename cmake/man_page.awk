# Turns docs/cli.md into the man page coinpusher(6), so that both come from one text. It knows the
# few forms that file uses: "#" headings, paragraphs, "- " items whose first backticked words are
# the term, indented examples, `code`, [links](to) and <!-- notes for maintainers -->.
#
#   awk -v version=0.2.0 -v date=2027-01-05 -f cmake/man_page.awk docs/cli.md > coinpusher.6

function roff(text,    out) {
    gsub(/\\/, "\\e", text)
    # [text](target) keeps the text.
    while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH)
        sub(/\]\(.*/, "", link)
        text = substr(text, 1, RSTART - 1) substr(link, 2) substr(text, RSTART + RLENGTH)
    }
    # `code` in bold; dashes in it are real minus signs, as options are typed.
    out = ""
    while (match(text, /`[^`]*`/)) {
        code = substr(text, RSTART + 1, RLENGTH - 2)
        gsub(/-/, "\\-", code)
        out = out substr(text, 1, RSTART - 1) "\\fB" code "\\fR"
        text = substr(text, RSTART + RLENGTH)
    }
    out = out text
    # A line may not start with a roff control character.
    if (out ~ /^[.']/) out = "\\&" out
    return out
}

function flush() {
    if (paragraph != "") print roff(paragraph)
    paragraph = ""
}

BEGIN { paragraph = ""; inNote = 0; inExample = 0; started = 0 }

# Notes for maintainers stay out of the page.
inNote { if ($0 ~ /-->/) inNote = 0; next }
/^<!--/ { if ($0 !~ /-->/) inNote = 1; next }

/^# / {
    print ".TH COINPUSHER 6 \"" date "\" \"coinpusher " version "\" \"Games\""
    print ".SH NAME"
    print "coinpusher \\- a single-player 3D coin pusher about crypto-currencies"
    started = 1
    next
}

/^## / {
    flush()
    title = substr($0, 4)
    if (title == "coinpusher") title = "DESCRIPTION"
    print ".SH \"" toupper(title) "\""
    next
}

/^### / { flush(); print ".SS \"" substr($0, 5) "\""; next }

/^    / {
    if (!inExample) { flush(); print ".PP"; print ".nf"; print ".RS 4"; inExample = 1 }
    line = substr($0, 5)
    gsub(/\\/, "\\e", line)
    gsub(/-/, "\\-", line)
    if (line ~ /^[.']/) line = "\\&" line
    print line
    next
}
inExample { print ".RE"; print ".fi"; inExample = 0 }

/^- / {
    flush()
    item = substr($0, 3)
    # The term is what comes before the dash that starts the text.
    split_at = index(item, " — ")
    if (split_at > 0) {
        print ".TP"
        print roff(substr(item, 1, split_at - 1))
        paragraph = substr(item, split_at + length(" — "))
    } else {
        print ".IP \\(bu 2"
        paragraph = item
    }
    next
}

/^$/ { flush(); if (started) print ".PP"; next }

{
    line = $0
    sub(/^  */, "", line)
    paragraph = paragraph == "" ? line : paragraph " " line
}

END {
    flush()
    if (inExample) { print ".RE"; print ".fi" }
}
