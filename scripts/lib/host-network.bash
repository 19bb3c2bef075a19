# shellcheck shell=bash
# The host's network as the client's own detection reads it (platform/net/Reachability.cpp): a
# default route that is up, not one of the kernel's "unreachable" routes, through an interface
# other than loopback, in /proc/net/route or /proc/net/ipv6_route. Without one (a container, a
# CI runner with loopback alone) the client says "no network", though every server scripts/run
# starts for it is on loopback.

# route_is_up FLAGS: the route's hex flags have RTF_UP and not RTF_REJECT.
route_is_up() {
  [[ $1 =~ ^[0-9A-Fa-f]{1,8}$ ]] && (( (16#$1 & 0x1) && !(16#$1 & 0x200) ))
}

# host_has_default_route [ROUTE_FILE IPV6_ROUTE_FILE]: true when the host has such a route.
host_has_default_route() {
  local routes=${1:-/proc/net/route} routes6=${2:-/proc/net/ipv6_route}
  local interface destination flags mask prefix
  if [ -r "$routes" ]; then
    # Iface Destination Gateway Flags RefCnt Use Metric Mask ..., after a header line.
    while read -r interface destination _ flags _ _ _ mask _; do
      [ "$interface" != Iface ] && [ "$interface" != lo ] && [ "$destination" = 00000000 ] &&
        [[ $mask =~ ^0*$ ]] && route_is_up "$flags" && return 0
    done <"$routes"
  fi
  if [ -r "$routes6" ]; then
    # destination prefix source source-prefix next-hop metric refcount use flags interface
    while read -r destination prefix _ _ _ _ _ _ flags interface; do
      [ "$interface" != lo ] && [[ $destination =~ ^0{32}$ ]] && [ "$prefix" = 00 ] &&
        route_is_up "$flags" && return 0
    done <"$routes6"
  fi
  return 1
}

# network_for_local_servers [ROUTE_FILE IPV6_ROUTE_FILE]: where the host has no such route and
# the caller named no network type of their own, tells the client it is on Wi-Fi
# (NETPHONE_NETWORK=wifi, exported) and says so in one line.
network_for_local_servers() {
  [ -z "${NETPHONE_NETWORK:-}" ] || return 0
  host_has_default_route "$@" && return 0
  export NETPHONE_NETWORK=wifi
  echo "NetPhone: no network route on this host; the client is told it is on Wi-Fi, its servers are on loopback"
}
