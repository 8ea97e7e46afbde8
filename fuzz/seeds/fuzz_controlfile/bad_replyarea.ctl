findarea x
 basename b
 replyarea ab
end
