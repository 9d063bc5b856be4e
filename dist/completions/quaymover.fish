# fish completion for quaymover: subcommands, options, and device names
# from the running program (never starting a node of its own for it).
set -l commands devices ls get send clip connect status

function __quaymover_devices
    quaymover devices --instance-only 2>/dev/null | while read -l id name rest
        echo $id
        echo $name
    end
end

complete -c quaymover -f
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a devices -d 'the known devices'
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a ls -d "the spaces of a device, or a folder's entries"
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a get -d 'download files or folders'
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a send -d 'upload files or folders'
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a clip -d 'print or set the shared text'
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a connect -d 'add a device by code or address'
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -a status -d "this node's address, code, spaces and transfers"
complete -c quaymover -n "not __fish_seen_subcommand_from $commands" -F
complete -c quaymover -l help -s h -d 'print the help'
complete -c quaymover -l json -d 'print JSON'
complete -c quaymover -l data-dir -r -a '(__fish_complete_directories)' -d 'data folder'
complete -c quaymover -l interfaces -r -d 'network interfaces to use'
complete -c quaymover -l verbose -d 'log to standard error too'
complete -c quaymover -n "__fish_seen_subcommand_from get send" -l replace -d 'replace files of the same name'
complete -c quaymover -n "__fish_seen_subcommand_from send" -l to -r -a '(__quaymover_devices)' -d 'device'
complete -c quaymover -n "__fish_seen_subcommand_from send" -F
complete -c quaymover -n "__fish_seen_subcommand_from get" -F
complete -c quaymover -n "__fish_seen_subcommand_from ls get" -a '(__quaymover_devices | string replace -r \'$\' :)'
complete -c quaymover -n "__fish_seen_subcommand_from connect" -l password-file -r -F -d 'read the password from a file'
complete -c quaymover -n "__fish_seen_subcommand_from connect" -l password-stdin -d 'read the password from standard input'
