# Runs loadtest briefly against its own bare relay, and with a bad option;
# checks the exit status and the lines each prints.
# Invoked as: cmake -DLOADTEST=<path> -P loadtest_smoke.cmake

set(number "[0-9]+(\\.[0-9]+)?")

# name; arguments; expected exit status; regular expression its output must match
set(cases
  "floor run|-floor-only,-matches,2,-seconds,1|0|floor +matches=2 rounds=[1-9][0-9]* p50=${number}us p99=${number}us relayed=${number}/s"
  "paced floor run|-floor-only,-rate,20,-matches,4,-seconds,1|0|floor +matches=4 rate=20/s steps=[1-9][0-9]* sent=${number}/s p50=${number}us p99=${number}us p999=${number}us lost=0 cpu=${number}cores"
  "paced floor run in two rounds|-floor-only,-rate,20,-matches,4,-seconds,1,-rounds,2|0|floor +matches=4 rate=20/s steps=[1-9][0-9]* sent=${number}/s p50=${number}us p99=${number}us p999=${number}us lost=0 cpu=${number}cores.*round 2 of 2"
  "rounds without a rate|-rounds,2|2|-rounds goes with -rate"
  "paced twin run|-twin,-rate,20,-matches,4,-seconds,1,-rounds,2|0|floor +matches=4 rate=20/s.*lost=0.*twin +matches=4 rate=20/s steps=[1-9][0-9]* sent=${number}/s p50=${number}us p99=${number}us p999=${number}us lost=0.*ratio +p50=${number} p99=${number}"
  "twin beside a server|-twin,-rate,20,-server-pid,1|2|-twin goes with -rate, in place of the server"
  "paced without the server's process|-rate,5|2|-rate needs -server-pid"
  "watched beside the twin|-watched,-twin,-rate,20|2|-watched goes with -rate and -server-pid"
  "watch port that is not a loopback address|-watch,10.0.0.1:46338|2|loopback"
  "unknown option|-bogus|2|unknown option -bogus.*usage: loadtest"
  "odd number of definers|-definers,3,-server-pid,1|2|-definers 3: want an even number"
  "late readers without a burst|-late,2,-server-pid,1|2|-late goes with -burst"
  "two memory modes|-idle,2,-burst,2,-server-pid,1|2|separate measurements"
)

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 arguments)
  list(GET fields 2 expected_status)
  list(GET fields 3 expected_output)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(COMMAND ${LOADTEST} ${arguments}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${name}: exit status ${status}, want ${expected_status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_output}")
    message(FATAL_ERROR "${name}: output does not match '${expected_output}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
