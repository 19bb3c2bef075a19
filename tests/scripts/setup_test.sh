#!/usr/bin/env bash
# scripts/setup asks dpkg once about every package and installs exactly those not installed:
# dpkg-query, apt-get and sudo are stand-ins here that answer from a list of installed packages
# and note how they were called.
#   setup_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"

mkdir "$work/bin"
# dpkg-query -W -f=FORMAT NAME...: for each name it knows, its lines in $work/status ("NAME
# ARCHITECTURE STATUS", one per architecture), in the order asked, written in the FORMAT (its
# fields ${Package}, ${Architecture} and ${Status}; any other is refused); a name it does not
# know is told on standard error and makes it end with status 1, as the real one does.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"@WORK@/called"
exec awk -v names="${*:3}" -v format="${2#-f=}" '
  function replaced(text, from, to,   at) {
    while ((at = index(text, from)) > 0) text = substr(text, 1, at - 1) to substr(text, at + length(from))
    return text
  }
  function written(line,   field, out) {
    split(line, field, " ")
    out = replaced(format, "${Package}", field[1])
    out = replaced(out, "${Architecture}", field[2])
    out = replaced(out, "${Status}", field[3] " " field[4] " " field[5])
    if (index(out, "${") > 0) unknownField = 1
    return out
  }
  { known[$1] = known[$1] written($0) }
  END {
    if (unknownField) { print "dpkg-query: this stand-in knows no field of " format > "/dev/stderr"; exit 2 }
    status = 0
    count = split(names, asked, " ")
    for (i = 1; i <= count; i++) {
      if (asked[i] in known) printf "%s", known[asked[i]]
      else { print "dpkg-query: no packages found matching " asked[i] > "/dev/stderr"; status = 1 }
    }
    exit status
  }' "@WORK@/status"
EOF
sed -i "s|@WORK@|$work|g" "$work/bin/dpkg-query"
# dpkg --print-architecture: this machine's architecture, amd64.
printf '#!/bin/sh\n[ "$*" = --print-architecture ] && echo amd64\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n' "$work/called" >"$work/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

# The packages setup asks for, as it lists them.
mapfile -t listed < <(sed -n '/^packages=(/,/^)/p' "$root/scripts/setup" | sed '1d;$d;s/#.*//' | tr -s ' ' '\n' | sed '/^$/d')
[ "${#listed[@]}" -gt 20 ] || fail "read ${#listed[@]} package names from scripts/setup"

# installed_but NAME...: every listed package installed, except the named ones.
installed_but() {
  local name
  : >"$work/status"
  for name in "${listed[@]}"; do
    [[ " $* " == *" $name "* ]] || echo "$name amd64 install ok installed" >>"$work/status"
  done
}
run_setup() {
  : >"$work/called"
  (cd "$work" && PATH="$work/bin:$PATH" timeout 30 "$root/scripts/setup" "$@" >"$work/out" 2>&1)
  status=$?
  dpkg_calls=$(grep -c '^dpkg-query ' "$work/called")
  installs=$(sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$work/called")
}

# Everything installed: one question, nothing installed, nothing said.
installed_but
run_setup
[ "$status" -eq 0 ] || fail "everything installed: exit $status"
[ "$dpkg_calls" -eq 1 ] || fail "everything installed: dpkg-query called $dpkg_calls times"
[ ! -s "$work/out" ] || fail "everything installed: said $(head -1 "$work/out")"
grep -q '^apt-get' "$work/called" && fail "everything installed: apt-get called: $(grep '^apt-get' "$work/called" | head -1)"
first=${listed[0]} last=${listed[-1]}
grep -q "^dpkg-query .* $first .* $last\$" "$work/called" || fail "dpkg-query not asked about every package: $(head -1 "$work/called")"

# What is missing, row by row: the status lines changed from everything installed (";" between
# them; "NAME -" drops the package's lines, "NAME ARCHITECTURE STATUS" replaces them), and what
# apt-get is to install. A package is installed when its copy for this machine (amd64) or for
# all is, whatever is wanted done with it (held, or marked for removal); a copy for another
# machine alone is not this machine's.
while IFS='|' read -r changes expected; do
  installed_but
  IFS=';' read -ra lines <<<"$changes"
  for line in "${lines[@]}"; do sed -i "/^${line%% *} /d" "$work/status"; done
  for line in "${lines[@]}"; do [ "${line#* }" = "-" ] || echo "$line" >>"$work/status"; done
  run_setup
  [ "$status" -eq 0 ] || fail "$changes: exit $status"
  [ "$dpkg_calls" -eq 1 ] || fail "$changes: dpkg-query called $dpkg_calls times"
  [ "$installs" = "$expected" ] || fail "$changes: installed \"$installs\", not \"$expected\""
  if [ -n "$expected" ]; then
    grep -q "^setup: installing $expected\$" "$work/out" || fail "$changes: did not say what it installs: $(head -1 "$work/out")"
  else
    [ ! -s "$work/out" ] || fail "$changes: said $(head -1 "$work/out")"
  fi
done <<'ROWS'
sox -|sox
sox -;xauth -|sox xauth
lld amd64 deinstall ok config-files|lld
libssl-dev amd64 install ok half-configured|libssl-dev
libssl-dev amd64 install ok installed;libssl-dev i386 deinstall ok config-files|
libssl-dev i386 deinstall ok config-files;libssl-dev amd64 install ok installed|
lld amd64 hold ok installed|
sox amd64 deinstall ok installed;lld amd64 purge ok installed|
libssl-dev i386 install ok installed|libssl-dev
libssl-dev i386 hold ok installed;lld arm64 install ok installed|lld libssl-dev
libssl-dev i386 install ok installed;libssl-dev amd64 hold ok installed|
fonts-noto-cjk all install ok installed|
fonts-noto-cjk all hold ok config-files|fonts-noto-cjk
ROWS

# --peers: the peers too.
installed_but
run_setup --peers
[ "$installs" = "baresip-core twinkle" ] || fail "--peers: installed \"$installs\", not \"baresip-core twinkle\""
[ "$dpkg_calls" -eq 1 ] || fail "--peers: dpkg-query called $dpkg_calls times"

finish
