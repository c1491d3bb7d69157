#!/usr/bin/env bash
# The manual page says all that talmo --help-all says, character for
# character, so that the two cannot drift apart: every non-empty line of
# --help-all, as its sequence of words, is found in the rendered page's
# text, in the order of the help.
#
# The page is rendered as a reader sees it (groff's man macros, UTF-8), with
# no hyphenation and lines too long to break, so that a word is never cut;
# the only difference roff makes then is white space (filled paragraphs,
# indents, adjusted blanks), which comparing words leaves out. Words are
# compared whole and exactly: a character lost or changed on the way (an
# ellipsis made "???") fails, and so does a command's section gone missing.
# The page is rendered without guessing its encoding: it must be ASCII with
# roff escapes for the rest, as the build makes it.
#
# What help2man rewords on purpose is undone first, in the top help only:
# its "Usage: PATH ..." line is the SYNOPSIS ("talmo ...", at the top of the
# page) and its "Options:" the heading OPTIONS; and each "Command NAME:"
# line is the heading NAME (cmake/man-commands.cmake).
# Usage: man_page_test.sh PAGE.1.gz TALMO [EMULATOR...]
# Exits 77 (skipped) where groff is missing.
set -uo pipefail
page=$1 talmo=$2
shift 2
if ! command -v groff >/dev/null; then
  echo "groff is not installed: the manual page is not compared with the help"
  exit 77
fi
help=$("$@" "$talmo" --help-all) || {
  echo "FAILED: talmo --help-all"
  exit 1
}
rendered=$(gzip -dc "$page" | groff -man -Tutf8 -rHY=0 -rLL=20000n -P-cbou 2>&1) || {
  echo "FAILED: groff could not render $page"
  exit 1
}

# Prints each help line the page lacks, and a count of those found.
page=$rendered awk '
  BEGIN {
    n = split(ENVIRON["page"], word, " ")
    at = 1
  }
  # Whether the words of line stand together in the page from position
  # from on; found is where they end.
  function find(line, from,    w, k, i, j) {
    k = split(line, w, " ")
    for (i = from; i + k - 1 <= n; i++) {
      for (j = 1; j <= k && word[i + j - 1] == w[j]; j++) {}
      if (j > k) { found = i + k; return 1 }
    }
    return 0
  }
  /^[ \t]*$/ { next }
  /^Command [a-z]+:$/ { sub(/^Command /, ""); sub(/:$/, ""); top = 0 }
  NR == 1 { top = 1 }
  top && /^Usage: / {
    sub(/^Usage: [^ ]*talmo/, "talmo")
    if (find($0, 1)) { matched++ } else { print "missing: Usage: " $0; missed++ }
    next
  }
  top && $0 == "Options:" { $0 = "OPTIONS" }
  {
    if (find($0, at)) { at = found; matched++ } else { print "missing: " $0; missed++ }
  }
  END {
    print "man page: " matched + 0 " lines of talmo --help-all found, " missed + 0 " missing"
    exit (missed > 0 || matched < 100)
  }' <<<"$help"
